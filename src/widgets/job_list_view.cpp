/*
 * Shows the jobs of a paged query as painted cards in a scrolling list. The query's signals drive
 * the model's row changes; these in turn make the view renew its footer widget and schedule a
 * check of the rows in view. The check passes those rows to noteShown, which reports a row to the
 * query the first time it appears, and what the query loads then comes back as new rows. Model and
 * view share the query without owning it, so it has to outlive both.
 */
#include "widgets/job_list_view.h"

#include "widgets/status_colours.h"

#include "rules/job_status_label.h"
#include "utils/log.h"
#include "widgets/labels.h"
#include "widgets/progress_spinner.h"
#include "widgets/theme.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

const QString sendTimeFormat = u"dd.MM.yyyy HH:mm"_s;
constexpr int magnifierSquare = 50;
constexpr int cardMargin = 3;
constexpr int upButtonSize = 44;
constexpr int upButtonInset = 16;

// A white arrow pointing up, for the round button on the brand colour.
QIcon upArrow()
{
    QIcon icon;
    for (const int ratio : {1, 2})
    {
        // Drawn once for normal and once for doubled pixel density. As the ratio is set before the
        // painter starts, both passes use the same 24 by 24 coordinates.
        QPixmap pixmap(24 * ratio, 24 * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(Qt::white, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        painter.drawLine(QPointF(12, 19), QPointF(12, 5.5));
        painter.drawPolyline(QList<QPointF>{{5.5, 12}, {12, 5.5}, {18.5, 12}});
        // The painter has to let go of the pixmap before the icon takes its copy.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

void paintMagnifier(QPainter& painter, const QRectF& square, const QColor& colour)
{
    const QPointF centre = square.center();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 2.2, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    // The lens sits up and left of the centre to leave room for the handle: the ring begins at
    // -2.5 - 6.5 = -9 and the handle ends at -2.5 + 11 = 8.5, so the whole sign is nearly centred.
    const QPointF lens = centre + QPointF(-2.5, -2.5);
    painter.drawEllipse(lens, 6.5, 6.5);
    painter.drawLine(lens + QPointF(4.8, 4.8), lens + QPointF(11, 11));
    painter.restore();
}

} // namespace

// ---- JobListModel ----

JobListModel::JobListModel(JobQuery* query, QObject* parent) : QAbstractListModel(parent), _query(query)
{
    // rowCount reads the query directly, so the begin and end calls have to enclose the query's
    // own change of its items.
    connect(query, &PagedQueryBase::itemsAboutToBeReset, this, [this] { beginResetModel(); });
    connect(query, &PagedQueryBase::itemsReset, this, [this] {
        // Cleared before the reset ends, so that views reading the model again count no footer.
        // _followState runs after it and can add the footer as an ordinary insertion.
        _shown.clear();
        _footer = false;
        endResetModel();
        _followState();
    });
    // Job positions serve as row numbers because the footer comes after the jobs. With 20 jobs and
    // the footer in row 20, appending 20 to 39 moves the footer to row 40.
    connect(query, &PagedQueryBase::itemsAboutToBeAppended, this,
            [this](qsizetype first, qsizetype last) { beginInsertRows({}, int(first), int(last)); });
    connect(query, &PagedQueryBase::itemsAppended, this, [this] { endInsertRows(); });
    connect(query, &PagedQueryBase::stateChanged, this, &JobListModel::_followState);
}

int JobListModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return int(_query->count()) + (_footer ? 1 : 0);
}

// The footer's row equals the job count, so it fails the range check and yields null, by which
// data() recognises it.
FaxJobPtr JobListModel::job(int row) const
{
    if (row < 0 || row >= _query->count())
        return nullptr;
    return _query->items().at(row);
}

QVariant JobListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const FaxJobPtr job = this->job(index.row());
    if (!job)
        return role == footerRole ? QVariant(true) : QVariant();
    switch (role)
    {
    case footerRole:
        return false;
    case Qt::DisplayRole:
        return job->options.title.value_or(QString());
    case sendTimeRole:
        return job->options.timeToSend.isValid() ? job->options.timeToSend.toLocalTime().toString(sendTimeFormat)
                                                 : QString();
    case statusTextRole:
        return JobStatusLabel::of(job->status).text;
    case statusColourRole:
        return int(JobStatusLabel::of(job->status).colour);
    // The delegate paints the texts itself, so a screen reader gets them here as one string. A
    // missing title or send time leaves an empty part between the commas.
    case Qt::AccessibleTextRole:
        return QStringList{data(index, Qt::DisplayRole).toString(), data(index, sendTimeRole).toString(),
                           data(index, statusTextRole).toString()}
            .join(u", "_s);
    default:
        return {};
    }
}

void JobListModel::noteShown(int row)
{
    if (row < 0 || row >= _query->count())
        return;
    // Grows to the present job count after a page has been appended; earlier marks stay and the
    // new rows start as not shown.
    if (_shown.size() < _query->count())
        _shown.resize(_query->count(), false);
    if (_shown.at(row))
        return;
    // Marked before the query is told, so that a nested call for the same row would end at the
    // check above.
    _shown[row] = true;
    Log::d(u"building "_s % _query->items().at(row)->options.title.value_or(QString()));
    _query->itemBuilt(row);
}

void JobListModel::refreshRows()
{
    // Without jobs the last index would be row -1, hence the guard. The footer is outside the
    // range.
    if (_query->count() > 0)
        Q_EMIT dataChanged(index(0), index(int(_query->count()) - 1));
}

void JobListModel::_followState()
{
    // A footer needs a loaded first page and a further page that is loading or has failed. During
    // a refresh it is withdrawn.
    const bool footer = _query->firstPage() == PagedQueryBase::FirstPage::loaded && !_query->isRefreshing() &&
                        _query->furtherPage() != PagedQueryBase::FurtherPage::idle;
    const int row = int(_query->count());
    if (footer == _footer)
    {
        // The row stays, but loading may have turned into failure or back; dataChanged is what
        // makes the view exchange the widget.
        if (_footer)
            Q_EMIT dataChanged(index(row), index(row));
        return;
    }
    if (footer)
    {
        beginInsertRows({}, row, row);
        // rowCount includes this flag, so it has to change between the begin and end calls, here
        // as in the removal below.
        _footer = true;
        endInsertRows();
    }
    else
    {
        beginRemoveRows({}, row, row);
        _footer = false;
        endRemoveRows();
    }
}

// ---- JobItemDelegate ----

QSize JobItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // The 300 is a fallback for a style option that carries no width yet.
    return QSize(option.rect.width() > 0 ? option.rect.width() : 300, itemHeight);
}

void JobItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (index.data(JobListModel::footerRole).toBool())
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    // The margin lies within the row: of its 62 pixels the card takes 56, which leaves 6 between
    // neighbouring cards.
    const QRectF card = QRectF(option.rect).adjusted(1, cardMargin, -1, -cardMargin);
    const bool hovered = option.state & QStyle::State_MouseOver;
    const bool focused = (option.state & QStyle::State_HasFocus) != 0;
    painter->setPen(QPen(focused ? Theme::brandColor() : QColor(0xE0, 0xE0, 0xE0), 1));
    painter->setBrush(hovered ? Theme::brandTint(0.06) : QColor(Qt::white));
    painter->drawRoundedRect(card, 4, 4);

    const QColor normal = option.palette.color(QPalette::Text);
    const QColor colour =
        StatusColours::of(static_cast<StatusColour>(index.data(JobListModel::statusColourRole).toInt()), normal);

    // Right: the state label and the magnifier in its square.
    const QRectF square(card.right() - magnifierSquare - 4, card.center().y() - magnifierSquare / 2.0, magnifierSquare,
                        magnifierSquare);
    paintMagnifier(*painter, square, colour);
    const QString status = index.data(JobListModel::statusTextRole).toString();
    const QFontMetrics statusMetrics(option.font);
    const int statusWidth = statusMetrics.horizontalAdvance(status);
    // Laid out from the right: the status takes its full text width, and the title gets what
    // remains.
    const QRectF statusRect(square.left() - statusWidth - 2, card.top(), statusWidth, card.height());
    painter->setFont(option.font);
    painter->setPen(colour);
    painter->drawText(statusRect, Qt::AlignVCenter | Qt::AlignRight, status);

    // Left: title (cut off with an ellipsis) over the send time.
    const qreal left = card.left() + 14;
    // In a row 400 pixels wide starting at 0, with a status 60 wide, the square starts at 345 and
    // the status at 283, leaving 283 - 12 - 15 = 256. In a very narrow view the result would be
    // negative, so it stops at 0.
    const qreal textWidth = std::max<qreal>(0, statusRect.left() - 12 - left);
    QFont titleFont = option.font;
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.07);
    const QFontMetrics titleMetrics(titleFont);
    const QString title =
        titleMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, int(textWidth));
    painter->setFont(titleFont);
    painter->setPen(normal);
    // The two lines are set against the card's middle: the title's box ends 1 pixel above it and
    // the time's begins 2 below.
    const qreal middle = card.center().y();
    painter->drawText(QRectF(left, middle - titleMetrics.height() - 1, textWidth, titleMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);
    QFont timeFont = option.font;
    timeFont.setPointSizeF(timeFont.pointSizeF() * 0.9);
    const QFontMetrics timeMetrics(timeFont);
    painter->setFont(timeFont);
    painter->setPen(QColor(0x75, 0x75, 0x75));
    painter->drawText(QRectF(left, middle + 2, textWidth, timeMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      index.data(JobListModel::sendTimeRole).toString());
    painter->restore();
}

// ---- JobListView ----

JobListView::JobListView(JobListModel* model, JobQuery* query, QWidget* parent)
    : QListView(parent), _model(model), _query(query)
{
    setObjectName(u"jobList"_s);
    setAccessibleName(u"Aufträge"_s);
    setModel(model);
    setItemDelegate(new JobItemDelegate(this));
    // Holds for the footer too, as sizeHint gives it the same height; the view can then lay out
    // long lists without measuring row by row.
    setUniformItemSizes(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    // Pointer movement has to be reported without a pressed button for the delegate's hover tint
    // to follow it.
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    verticalScrollBar()->setSingleStep(20);

    _visibleCheck.setSingleShot(true);
    // Fires once control is back in the event loop. Starting it again while it is pending merges a
    // burst of scroll, resize and row signals into one check.
    _visibleCheck.setInterval(0);
    connect(&_visibleCheck, &QTimer::timeout, this, &JobListView::_noteVisibleRows);

    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &JobListView::_followScroll);
    // These connections come after setModel, so the view's own slots run first and the footer
    // widget is set on rows the view already knows.
    connect(model, &QAbstractItemModel::rowsInserted, this, [this] {
        _updateFooter();
        _scheduleVisibleCheck();
    });
    connect(model, &QAbstractItemModel::rowsRemoved, this, [this] {
        _updateFooter();
        _scheduleVisibleCheck();
    });
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        _updateFooter();
        _scheduleVisibleCheck();
    });
    connect(model, &QAbstractItemModel::dataChanged, this, &JobListView::_updateFooter);
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        // Clicks on the footer row are dropped, so receivers of jobActivated get the row of a job.
        if (index.isValid() && !index.data(JobListModel::footerRole).toBool())
            Q_EMIT jobActivated(index.row());
    });

    // A child of the list itself and not of its viewport, so it stays in place while the rows
    // scroll.
    _upButton = new QToolButton(this);
    _upButton->setObjectName(u"scrollUpButton"_s);
    _upButton->setIcon(upArrow());
    _upButton->setIconSize(QSize(24, 24));
    _upButton->setFixedSize(upButtonSize, upButtonSize);
    _upButton->setToolTip(u"Nach oben"_s);
    _upButton->setAccessibleName(u"Nach oben"_s);
    _upButton->setCursor(Qt::PointingHandCursor);
    _upButton->setStyleSheet(u"QToolButton { background: %1; border: none; border-radius: %2px; }"
                             u"QToolButton:hover { background: %3; }"_s.arg(Theme::brandColor().name())
                                 .arg(upButtonSize / 2)
                                 .arg(Theme::brandColor().darker(115).name()));
    _upButton->hide();
    connect(_upButton, &QToolButton::clicked, this, &JobListView::scrollToTopAnimated);

    // Animating the bar's value sends each change through _followScroll, so the button disappears
    // on the way up, once the value is below scrolledDownFrom.
    _scrollAnimation = new QPropertyAnimation(verticalScrollBar(), "value", this);
    _scrollAnimation->setDuration(scrollToTopMs);
    _scrollAnimation->setEasingCurve(QEasingCurve::OutSine);
}

void JobListView::resetScroll()
{
    _scrollAnimation->stop();
    // Resets the state and the button, and signals the change if there was one; the scroll bar
    // itself is not moved here.
    _followScroll(0);
}

void JobListView::scrollToTopAnimated()
{
    _scrollAnimation->stop();
    // Starts from the present position, so a second press during a running scroll continues from
    // there without a jump.
    _scrollAnimation->setStartValue(verticalScrollBar()->value());
    _scrollAnimation->setEndValue(0);
    _scrollAnimation->start();
}

void JobListView::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    // The button belongs to no layout and has to be placed by hand. A taller list may also bring
    // more rows into view.
    _placeUpButton();
    _scheduleVisibleCheck();
}

void JobListView::showEvent(QShowEvent* event)
{
    QListView::showEvent(event);
    _placeUpButton();
    _scheduleVisibleCheck();
}

void JobListView::keyPressEvent(QKeyEvent* event)
{
    // Keys pressed on the footer row or without a current row go on to the base class.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) &&
        currentIndex().isValid() && !currentIndex().data(JobListModel::footerRole).toBool())
    {
        Q_EMIT jobActivated(currentIndex().row());
        return;
    }
    QListView::keyPressEvent(event);
}

void JobListView::_scheduleVisibleCheck()
{
    _visibleCheck.start();
}

void JobListView::_noteVisibleRows()
{
    // A hidden list reports nothing, so that it asks for no further pages; showEvent schedules the
    // check again.
    if (!isVisible() || _model->rowCount() == 0)
        return;
    // Carries out a pending layout first, as indexAt would otherwise answer from old row
    // positions.
    executeDelayedItemsLayout();
    const QModelIndex top = indexAt(QPoint(4, 0));
    if (!top.isValid())
        return;
    const QModelIndex bottom = indexAt(QPoint(4, viewport()->height() - 1));
    // No row at the lower edge means the rows end above it. Three jobs and a footer fill 4 * 62 =
    // 248 pixels, so in a view 600 high the last row is 3, the footer, which noteShown ignores.
    const int last = bottom.isValid() ? bottom.row() : _model->rowCount() - 1;
    for (int row = top.row(); row <= last; ++row)
        _model->noteShown(row);
}

void JobListView::_followScroll(int value)
{
    _scheduleVisibleCheck();
    const bool down = value >= scrolledDownFrom;
    // Acts on crossing the threshold alone: going from 149 to 150 shows the button and signals
    // once, and further scrolling down changes nothing.
    if (down == _scrolledDown)
        return;
    _scrolledDown = down;
    _upButton->setVisible(down);
    if (down)
        _upButton->raise();
    Q_EMIT scrolledDownChanged(down);
}

void JobListView::_updateFooter()
{
    int kind = 0;
    if (_model->hasFooter())
        kind = _query->furtherPage() == PagedQueryBase::FurtherPage::failed ? 2 : 1;
    const QModelIndex footer = kind ? _model->index(_model->rowCount() - 1) : QModelIndex();
    // Keeps a widget that still fits, so unrelated data changes do not rebuild the card. The kind
    // alone is not enough: after a model reset the view has dropped the widget although the kind
    // may be the same.
    if (kind == _footerKind && (!kind || indexWidget(footer)))
        return;
    _footerKind = kind;
    if (!kind)
        return; // the view releases the widget of a removed row itself
    // Created without a parent, because setIndexWidget below hands it over to the view, which also
    // disposes of the card it replaces.
    auto* card = new QWidget;
    auto* layout = new QHBoxLayout(card);
    layout->setContentsMargins(14, 4, 14, 4);
    if (kind == 1)
    {
        card->setObjectName(u"loadingMoreCard"_s);
        layout->addStretch();
        layout->addWidget(new ProgressSpinner(card, 26));
        layout->addStretch();
    }
    else
    {
        card->setObjectName(u"loadingMoreFailed"_s);
        QLabel* text = plainLabel(u"Weitere Aufträge konnten nicht geladen werden."_s, card);
        text->setObjectName(u"loadingMoreFailedText"_s);
        Theme::useSmallFont(text);
        // The view gives its index widgets its own palette; a style sheet colour stays.
        text->setStyleSheet(u"color: %1;"_s.arg(Theme::errorColor().name()));
        layout->addStretch();
        layout->addWidget(text);
        auto* retry = new QPushButton(u"Erneut versuchen"_s, card);
        retry->setObjectName(u"loadingMoreRetry"_s);
        // Queued: the retry replaces this card, button included.
        connect(
            retry, &QPushButton::clicked, _query, [query = _query] { query->retry(); }, Qt::QueuedConnection);
        layout->addWidget(retry);
        layout->addStretch();
    }
    setIndexWidget(footer, card);
}

void JobListView::_placeUpButton()
{
    // Measured from the lower right corner: in a list of 400 by 300 the button is placed at 340,
    // 240.
    _upButton->move(width() - upButtonSize - upButtonInset, height() - upButtonSize - upButtonInset);
    _upButton->raise();
}
