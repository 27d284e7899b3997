/*
 * Shows the recipients of one fax job as a list of cards with number, send time and result, read
 * page by page. A PagedQuery fetches the pages through fetchRecipients, JobRecipientModel turns
 * each record into texts, a colour and a symbol on request, and JobRecipientDelegate paints them.
 * Each state change of the query runs _updateState, which picks the progress, failure or list page
 * from the query's present state. The job is shared between list, model and query, so results are
 * worked out from its current status. A refresh can come from F5, the retry button or pulling the
 * list down at its top, and all three end in refresh().
 */
#include "widgets/monitoring/job_recipient_list.h"

#include "providers/result_code_provider.h"
#include "rules/account_failure_text.h"
#include "rules/recipient_result.h"
#include "vezOre/vezore_exception.h"
#include "widgets/kit/labels.h"
#include "widgets/kit/progress_spinner.h"
#include "widgets/kit/status_colours.h"
#include "widgets/kit/theme.h"
#include "widgets/monitoring/job_icons.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

const QString timeFormat = QStringLiteral("dd.MM.yyyy HH:mm");

// The request runs on its own copy of the client and the job: the list may be closed before it ends.
QCoro::Task<VezOreListResult<FaxJobRecipient>> fetchRecipients(std::shared_ptr<const Client> client, FaxJob job,
                                                               int offset)
{
    // Parameters taken by value live in the coroutine's own frame until the request has ended.
    // Taken by reference, they could dangle as soon as the caller's objects are gone.
    co_return co_await client->getJobRecipients(std::move(job), offset);
}

// The clock also serves as the fallback: the symbol reaches the delegate as a plain int, and a
// value outside the enumeration leaves the switch and gets the clock too.
QIcon resultIcon(RecipientResult::Symbol symbol, const QColor& colour)
{
    switch (symbol)
    {
    case RecipientResult::Symbol::checkMark:
        return JobIcons::checkCircle(colour);
    case RecipientResult::Symbol::failedMessage:
        return JobIcons::failedMessage(colour);
    case RecipientResult::Symbol::clock:
        break;
    }
    return JobIcons::clock(colour);
}

} // namespace

// ---------------------------------------------------------------------------------------------------------

JobRecipientModel::JobRecipientModel(PagedQuery<FaxJobRecipient>* query, std::shared_ptr<const FaxJob> job,
                                     const ResultCodeProvider* resultCodes, QObject* parent)
    : PagedListModel(query, parent), _recipients(query), _job(std::move(job)), _resultCodes(resultCodes)
{
}

// The row is used directly as an index into the query's loaded recipients, so it must lie below
// their number.
QVariant JobRecipientModel::rowData(int row, int role) const
{
    const FaxJobRecipient& recipient = _recipients->items().at(row);
    switch (role)
    {
    case Qt::DisplayRole:
        return recipient.faxNumber;
    case Qt::AccessibleTextRole:
    {
        QStringList parts{recipient.faxNumber, rowData(row, SendTimeRole).toString(),
                          rowData(row, ResultTextRole).toString()};
        // An empty string equals QString(), so missing parts drop out before joining. A recipient
        // without a send time reads "number, result" and not "number, , result".
        parts.removeAll(QString());
        return parts.join(QStringLiteral(", "));
    }
    case SendTimeRole:
        // A time with a zone is an instant (read as UTC): shown in local time, as the job's send time beside
        // it. One without a zone is the service's wall-clock reading and stays as written.
        return recipient.senderTime && recipient.senderTime->isValid()
                   ? recipient.senderTime->toLocalTime().toString(timeFormat) + QStringLiteral(" Uhr")
                   : QString();
    case Qt::ToolTipRole:
    case ResultTextRole:
    case ResultColourRole:
    case ResultSymbolRole:
    {
        // Text, tooltip, colour and symbol all come from this one derivation, so they cannot
        // disagree. It is made anew on each call from the recipient and the job's status, hence a
        // changed status shows as soon as the view asks again.
        const RecipientResult result = RecipientResult::of(recipient, _job->status, *_resultCodes);
        if (role == ResultTextRole)
            return result.text;
        // An invalid variant means that there is no tooltip for the row.
        if (role == Qt::ToolTipRole)
            return result.text.isEmpty() ? QVariant() : QVariant(plainToolTip(result.text));
        // Colour and symbol travel through the variant as int; the delegate casts them back to
        // their enumerations.
        if (role == ResultColourRole)
            return int(result.colour);
        return int(result.symbol);
    }
    default:
        return {};
    }
}

// ---------------------------------------------------------------------------------------------------------

QSize JobRecipientDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    Q_UNUSED(option);
    Q_UNUSED(index);
    // The view stretches every row to its width.
    return QSize(240, rowHeight);
}

// Draws one card from right to left in terms of space: the symbol's square is set aside first, and
// the three texts share what is left of it.
void JobRecipientDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (index.data(PagedListModel::footerRole).toBool())
        return; // the row's own widget shows it
    // The view uses the same painter for the following rows, so pen, font and render hints must be
    // restored at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The half pixels put the card's edge on pixel centres, where a one-pixel outline stays sharp
    // despite antialiasing.
    const QRectF card = QRectF(option.rect).adjusted(4.5, 3.5, -4.5, -3.5);
    Theme::paintCard(painter, card, Theme::divider(), Theme::surface());

    const QColor text = option.palette.color(QPalette::Text);
    const QRect inner = card.toRect().adjusted(16, 0, -4, 0);
    const QColor colour =
        StatusColours::of(StatusColour(index.data(JobRecipientModel::ResultColourRole).toInt()), text);
    const auto symbol = RecipientResult::Symbol(index.data(JobRecipientModel::ResultSymbolRole).toInt());
    const QRect square(inner.right() - 50, inner.center().y() - 25, 50, 50);
    // Thirteen pixels off each side of the 50 pixel square leave a 24 pixel icon in its middle.
    resultIcon(symbol, colour).paint(painter, square.adjusted(13, 13, -13, -13));

    // Fax number on the left, the send time in the middle, the result right next to its symbol; each is cut
    // off with an ellipsis when it does not fit.
    const QRect textArea(inner.left(), inner.top(), square.left() - 8 - inner.left(), inner.height());
    const QFontMetrics metrics(option.font);
    // The number gets 28 percent of the text area, the time the width of a sample date plus 24 but
    // at most 30 percent, the result the rest. With an area of 500 pixels that is 140 for the
    // number, up to 150 for the time and at least 210 for the result.
    const int numberWidth = textArea.width() * 28 / 100;
    const int timeWidth =
        qMin(metrics.horizontalAdvance(QStringLiteral("00.00.0000 00:00 Uhr")) + 24, textArea.width() * 30 / 100);
    painter->setFont(option.font);
    painter->setPen(text);
    // The 8 pixels taken off here and from the time's rectangle keep a gap between neighbouring
    // columns.
    const QRect numberRect(textArea.left(), textArea.top(), numberWidth - 8, textArea.height());
    painter->drawText(numberRect, Qt::AlignLeft | Qt::AlignVCenter,
                      metrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, numberRect.width()));
    const QString sendTime = index.data(JobRecipientModel::SendTimeRole).toString();
    if (!sendTime.isEmpty())
    {
        const QRect timeRect(textArea.left() + numberWidth, textArea.top(), timeWidth - 8, textArea.height());
        painter->drawText(timeRect, Qt::AlignLeft | Qt::AlignVCenter,
                          metrics.elidedText(sendTime, Qt::ElideRight, timeRect.width()));
    }
    const QString result = index.data(JobRecipientModel::ResultTextRole).toString();
    if (!result.isEmpty())
    {
        const int start = numberWidth + timeWidth;
        const QRect resultRect(textArea.left() + start, textArea.top(), textArea.width() - start, textArea.height());
        painter->setPen(colour);
        // Up to two lines; what does not fit then ends with an ellipsis (the tooltip holds the whole text).
        const QRect twoLines = metrics.boundingRect(resultRect, Qt::AlignRight | Qt::TextWordWrap, result);
        // The wrapped height decides: with a line spacing of 17 the limit is 34, so a text that
        // needs three lines is drawn as a single elided line instead.
        if (twoLines.height() <= 2 * metrics.lineSpacing())
            painter->drawText(resultRect, Qt::AlignRight | Qt::AlignVCenter | Qt::TextWordWrap, result);
        else
            painter->drawText(resultRect, Qt::AlignRight | Qt::AlignVCenter,
                              metrics.elidedText(result, Qt::ElideRight, resultRect.width()));
    }
    painter->restore();
}

// ---------------------------------------------------------------------------------------------------------

JobRecipientList::JobRecipientList(std::shared_ptr<const FaxJob> job, Client client,
                                   const ResultCodeProvider* resultCodes, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("jobRecipientList"));
    _job = job;
    // Held by shared pointer so that a running request keeps the client alive on its own.
    _client = std::make_shared<const Client>(std::move(client));
    // The lambda captures the shared pointers and not this. It copies the job when a page is
    // requested, so each request carries the job as it is at that moment.
    _query = new PagedQuery<FaxJobRecipient>(
        [sharedClient = _client, job](int offset) { return fetchRecipients(sharedClient, *job, offset); },
        PagedQueryBase::Options{.distance = 1, .traceHasMore = false}, this);
    _model = new JobRecipientModel(_query, job, resultCodes, this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The order in which the pages are added gives the indexes 0, 1 and 2 that _updateState
    // switches to; change both together.
    _pages = new QStackedWidget(this);
    _pages->setObjectName(QStringLiteral("recipientPages"));
    layout->addWidget(_pages);

    // 0: the first page is on its way.
    auto* loading = new QWidget(_pages);
    auto* loadingLayout = new QVBoxLayout(loading);
    auto* spinner = new ProgressSpinner(loading);
    spinner->setObjectName(QStringLiteral("recipientProgress"));
    loadingLayout->addWidget(spinner, 0, Qt::AlignCenter);
    _pages->addWidget(loading);

    // 1: the first page failed.
    auto* failure = new QWidget(_pages);
    auto* failureLayout = new QVBoxLayout(failure);
    failureLayout->addStretch();
    _failureTitle = plainLabel(QString(), failure);
    _failureTitle->setObjectName(QStringLiteral("recipientFailure"));
    _failureTitle->setAlignment(Qt::AlignCenter);
    _failureTitle->setWordWrap(true);
    failureLayout->addWidget(_failureTitle);
    _failureDetail = plainLabel(QString(), failure);
    _failureDetail->setObjectName(QStringLiteral("recipientFailureDetail"));
    _failureDetail->setAlignment(Qt::AlignCenter);
    _failureDetail->setWordWrap(true);
    _failureDetail->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::errorColor().name()));
    failureLayout->addWidget(_failureDetail);
    failureLayout->addStretch();
    _pages->addWidget(failure);

    // 2: the recipients, with a line above them when the last refresh failed.
    auto* listPage = new QWidget(_pages);
    auto* listLayout = new QVBoxLayout(listPage);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    _refreshFailedLine = new QWidget(listPage);
    _refreshFailedLine->setObjectName(QStringLiteral("refreshFailedLine"));
    auto* refreshLine = new QHBoxLayout(_refreshFailedLine);
    refreshLine->setContentsMargins(8, 2, 8, 2);
    _refreshFailedText =
        plainLabel(QStringLiteral("Die Empfängerliste konnte nicht aktualisiert werden."), _refreshFailedLine);
    _refreshFailedText->setObjectName(QStringLiteral("refreshFailedText"));
    _refreshFailedText->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::errorColor().name()));
    Theme::useSmallFont(_refreshFailedText);
    refreshLine->addWidget(_refreshFailedText, 1);
    auto* refreshRetry = new QPushButton(QStringLiteral("Erneut versuchen"), _refreshFailedLine);
    refreshRetry->setObjectName(QStringLiteral("refreshRetryButton"));
    // Push buttons inside a QDialog are auto-default, and Enter could then press this one.
    refreshRetry->setAutoDefault(false);
    connect(refreshRetry, &QPushButton::clicked, this, &JobRecipientList::refresh);
    refreshLine->addWidget(refreshRetry);
    _refreshFailedLine->hide();
    listLayout->addWidget(_refreshFailedLine);
    _view = new PagedListView(_model, QStringLiteral("Weitere Empfänger konnten nicht geladen werden."), listPage);
    _view->setObjectName(QStringLiteral("recipientView"));
    _view->setAccessibleName(QStringLiteral("Empfänger"));
    _view->setItemDelegate(new JobRecipientDelegate(_view));
    _view->setFocusPolicy(Qt::StrongFocus);
    // Rows are laid out again when the width changes, since they are stretched to it.
    _view->setResizeMode(QListView::Adjust);
    _view->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    // A scroll area gets its mouse events on the viewport, so the pull gesture has to be watched
    // there and not on the view.
    _view->viewport()->installEventFilter(this);
    listLayout->addWidget(_view, 1);
    _pages->addWidget(listPage);

    // Belongs to no layout, because it floats above the pages; _placeIndicator positions it by
    // hand.
    _indicator = new ProgressSpinner(this, 28, indicatorStroke);
    _indicator->setObjectName(QStringLiteral("refreshIndicator"));
    _indicator->hide();

    // F5 refreshes wherever in the dialog the focus is.
    auto* refreshKey = new QShortcut(QKeySequence(Qt::Key_F5), this);
    refreshKey->setContext(Qt::WindowShortcut);
    connect(refreshKey, &QShortcut::activated, this, &JobRecipientList::refresh);

    connect(_query, &PagedQueryBase::stateChanged, this, &JobRecipientList::_updateState);

    // Comes last: the pages, the view and the connection must exist before the query reports its
    // first state.
    _query->restart();
}

void JobRecipientList::jobChanged()
{
    // The model's result texts depend on the job's status as well as on the recipient, so it has
    // to hear of a changed job.
    _model->jobChanged();
}

void JobRecipientList::refresh()
{
    // A further F5, click or pull during a running refresh is ignored.
    if (_query->isRefreshing())
        return;
    _query->refresh();
}

QCoro::Task<void> JobRecipientList::rereadInView()
{
    // Empty when no recipient row is in view; the reread is then given row 0.
    const std::optional<std::pair<int, int>> rows = _view->itemRowsInView();
    // The service lists a job's recipients in a fixed order: a row takes the record read for its place
    // when that record is the same recipient.
    // Bound first: GCC 12 destroys temporaries of a co_await expression twice (the lambda here).
    QCoro::Task<void> reread = _query->reread(rows ? rows->first : 0, PagedQuery<FaxJobRecipient>::Match::atItsPlace,
                                              [](const FaxJobRecipient& fresh, const FaxJobRecipient& listed) {
                                                  // The fax number stands for the recipient's
                                                  // identity, as the other fields, such as the result,
                                                  // may differ between two readings.
                                                  return fresh.faxNumber == listed.faxNumber;
                                              });
    // The list may be closed during this wait. Nothing of this object is used afterwards, and a
    // step added here would have to allow for that.
    co_await std::move(reread);
}

// Derives everything shown from the query's present state and remembers nothing itself, so it can
// run any number of times and in any state.
void JobRecipientList::_updateState()
{
    switch (_query->firstPage())
    {
    case PagedQueryBase::FirstPage::none:
    case PagedQueryBase::FirstPage::pending:
        _pages->setCurrentIndex(0);
        break;
    case PagedQueryBase::FirstPage::failed:
    {
        // The service refused the account: its text, small, bold and red. Anything else: what failed,
        // and below it the failure's own text.
        QFont font = this->font();
        font.setBold(true);
        const std::exception_ptr failure = _query->failure();
        std::optional<qint64> refusal;
        // An exception_ptr reveals its type only by being thrown again. The empty handler below
        // leaves refusal unset for other failures and keeps them from escaping this slot.
        try
        {
            if (failure)
                std::rethrow_exception(failure);
        }
        catch (const VezOreAuthException& error)
        {
            // A refusal without a code becomes 0 and still counts as one, because the test below
            // asks whether a value is present, not whether it differs from zero.
            refusal = error.code().value_or(0);
        }
        catch (...)
        {
        }
        if (refusal)
        {
            // The font is taken from the widget afresh on each call, so repeated failures don't
            // shrink it further: 10 points become 8.5 every time.
            font.setPointSizeF(font.pointSizeF() * 0.85);
            _failureTitle->setText(accountFailureText(*refusal));
            // The red of the job list's refusal text.
            _failureTitle->setStyleSheet(
                QStringLiteral("color: %1;").arg(StatusColours::of(StatusColour::red, {}).name()));
            _failureDetail->hide();
        }
        else
        {
            _failureTitle->setText(QStringLiteral("Fehler bei Abfrage der Auftragsdaten"));
            _failureTitle->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::errorColor().name()));
            _failureDetail->setText(u'(' + _query->failureText() + u')');
            // Needed because the label is reused and an earlier refusal may have hidden it.
            _failureDetail->show();
        }
        _failureTitle->setFont(font);
        _pages->setCurrentIndex(1);
        break;
    }
    case PagedQueryBase::FirstPage::loaded:
        _pages->setCurrentIndex(2);
        break;
    }
    if (_query->refreshFailed())
        _refreshFailedText->setToolTip(plainToolTip(_query->failureText()));
    // Shown just above loaded recipients; if the first page itself failed, the failure page
    // already tells so.
    _refreshFailedLine->setVisible(_query->refreshFailed() && _query->firstPage() == PagedQueryBase::FirstPage::loaded);
    _placeIndicator();
}

// Shows the spinner for either of two reasons, a running refresh or a pull in progress, and hides
// it when neither applies. It must be called after each change of _pulled, of the refresh state or
// of the size.
void JobRecipientList::_placeIndicator()
{
    const bool refreshing = _query->isRefreshing();
    if (!refreshing && _pulled <= 0)
    {
        _indicator->hide();
        return;
    }
    const int size = _indicator->sizeHint().width();
    // The spinner follows the mouse at half its speed and stops at half of pullDistance, which is
    // also its place during a refresh, so it doesn't jump when a full pull turns into one.
    const int travel = refreshing ? pullDistance / 2 : qMin(_pulled, pullDistance) / 2;
    // The spinner is a child of this widget, so the position of the pages is needed in this
    // widget's coordinates.
    const QPoint top = _pages->mapTo(this, QPoint(0, 0));
    _indicator->move(top.x() + (_pages->width() - size) / 2, top.y() + travel - size / 2 + 8);
    _indicator->raise();
    _indicator->show();
}

// Recognises the pull: a left press at the top notes the start, moves measure the distance, and
// the release decides whether to refresh. The press is passed on, so ordinary clicks still reach
// the view.
bool JobRecipientList::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != _view->viewport())
        return QWidget::eventFilter(watched, event);
    const bool atTop = _view->verticalScrollBar()->value() == _view->verticalScrollBar()->minimum();
    switch (event->type())
    {
    case QEvent::MouseButtonPress:
    {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // A press further down the list sets no start, and the drag that follows is left to the
        // view.
        if (mouse->button() == Qt::LeftButton && atTop)
            _pressY = qRound(mouse->position().y());
        break;
    }
    case QEvent::MouseMove:
    {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (_pressY && (mouse->buttons() & Qt::LeftButton))
        {
            // Pressed at 40 and now at 100 gives a pull of 60. Upward movement gives 0, as does a
            // list that has left its top.
            _pulled = atTop ? qMax(0, qRound(mouse->position().y()) - *_pressY) : 0;
            _placeIndicator();
            // Swallowed during a pull, so that the view doesn't treat the same movement as a drag
            // of its own.
            if (_pulled > 0)
                return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease:
    {
        // Read before the reset below. The reset in turn precedes refresh(), so a state change
        // reported from within it already finds the pull ended.
        const bool pulledFarEnough = _pulled >= pullDistance;
        _pressY.reset();
        _pulled = 0;
        if (pulledFarEnough)
            refresh();
        // Hides the spinner after a pull that was too short, or moves it to its refresh place.
        _placeIndicator();
        if (pulledFarEnough)
            return true;
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void JobRecipientList::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // No layout moves the spinner, so it has to be centred again for the new width.
    _placeIndicator();
}
