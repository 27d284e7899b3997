/*
 * Turns a paged query into list rows and reports the rows on screen back to it. The query's
 * signals become model resets, row inserts and data changes, and its page state becomes at most
 * one extra row after the items. Scrolling, resizing, showing and row changes start a
 * zero-interval timer; its check hands the visible rows to the model, which passes on those not
 * yet marked as shown. Each change of rows has to be announced so that rowCount fits the
 * announcement before and after it.
 */
#include "widgets/monitoring/paged_list_view.h"

#include "widgets/kit/labels.h"
#include "widgets/kit/progress_spinner.h"
#include "widgets/kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>

using namespace Qt::StringLiterals;

// ---- PagedListModel ----

PagedListModel::PagedListModel(PagedQueryBase* query, QObject* parent) : QAbstractListModel(parent), _query(query)
{
    connect(query, &PagedQueryBase::itemsAboutToBeReset, this, [this] { beginResetModel(); });
    connect(query, &PagedQueryBase::itemsReset, this, [this] {
        // Marks and footer are dropped inside the reset, so rowCount is the bare item count when
        // the view reads the model again. A footer that is still due comes back through
        // _followState, as an insert of its own after endResetModel.
        _shown.clear();
        _footer = Footer::none;
        endResetModel();
        _followState();
    });
    // New items go in before a footer that is already there: with 20 items and the footer at row
    // 20, an append of rows 20 to 39 moves the footer to row 40.
    connect(query, &PagedQueryBase::itemsAboutToBeAppended, this,
            [this](qsizetype first, qsizetype last) { beginInsertRows({}, int(first), int(last)); });
    connect(query, &PagedQueryBase::itemsAppended, this, [this] { endInsertRows(); });
    connect(query, &PagedQueryBase::stateChanged, this, &PagedListModel::_followState);
    connect(query, &PagedQueryBase::itemsChanged, this, &PagedListModel::refreshRows);
}

int PagedListModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return int(_query->count()) + (_footer == Footer::none ? 0 : 1);
}

QVariant PagedListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const bool footer = index.row() >= _query->count();
    if (role == footerRole)
        return footer;
    // Ends here for the footer, so rowData is never called with a row at or beyond the query's
    // count.
    if (footer)
        return {};
    return rowData(index.row(), role);
}

void PagedListModel::noteShown(int row)
{
    if (row < 0 || row >= _query->count())
        return;
    // The marks grow only when needed; items appended since the last call start as not shown, and
    // earlier marks are kept.
    if (_shown.size() < _query->count())
        _shown.resize(_query->count(), false);
    if (_shown.at(row))
        return;
    // Marked before the two calls, so that a call back into this method for the same row ends at
    // the check above.
    _shown[row] = true;
    rowFirstShown(row);
    _query->itemBuilt(row);
}

void PagedListModel::refreshRows()
{
    // Without items there is no valid index to announce. The range stops at the last item and
    // leaves the footer out.
    if (_query->count() > 0)
        Q_EMIT dataChanged(index(0), index(int(_query->count()) - 1));
}

void PagedListModel::_followState()
{
    Footer footer = Footer::none;
    if (_query->firstPage() == PagedQueryBase::FirstPage::loaded && !_query->isRefreshing())
    {
        if (_query->furtherPage() == PagedQueryBase::FurtherPage::loading)
            footer = Footer::loadingMore;
        else if (_query->furtherPage() == PagedQueryBase::FurtherPage::failed)
            footer = Footer::retry;
    }
    // The footer's row follows from the present count, so after an append from 20 to 40 items it
    // is removed at row 40, not at row 20 where it was inserted.
    const int row = int(_query->count());
    if (footer == _footer)
        return;
    if (_footer == Footer::none)
    {
        beginInsertRows({}, row, row);
        // The footer changes between begin and end because rowCount depends on it: the row must
        // not count before it is announced.
        _footer = footer;
        endInsertRows();
    }
    else if (footer == Footer::none)
    {
        beginRemoveRows({}, row, row);
        _footer = footer;
        endRemoveRows();
    }
    else
    {
        // From loading to failed or back the row stays and only its content differs, so this is a
        // data change, not a remove and insert.
        _footer = footer;
        Q_EMIT dataChanged(index(row), index(row));
    }
}

// ---- PagedListView ----

PagedListView::PagedListView(PagedListModel* model, QString failedText, QWidget* parent)
    : QListView(parent), _model(model), _failedText(std::move(failedText))
{
    setModel(model);
    setUniformItemSizes(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);

    // After the view has laid a change out, not in the middle of a model change.
    _visibleCheck.setSingleShot(true);
    _visibleCheck.setInterval(0);
    connect(&_visibleCheck, &QTimer::timeout, this, &PagedListView::_noteVisibleRows);

    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &PagedListView::scheduleVisibleCheck);
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &PagedListView::scheduleVisibleCheck);
    // Connected after setModel, so the view's own slots for these signals run first and
    // _updateFooter finds the rows already taken in.
    for (const auto change : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
    {
        connect(model, change, this, [this] {
            _updateFooter();
            scheduleVisibleCheck();
        });
    }
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        _updateFooter();
        scheduleVisibleCheck();
    });
    // A switch between the progress card and the retry line arrives only this way. Item repaints
    // arrive here too and leave an unchanged footer card alone.
    connect(model, &QAbstractItemModel::dataChanged, this, &PagedListView::_updateFooter);
}

void PagedListView::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    // A taller viewport can uncover rows without the scroll bar's value changing.
    scheduleVisibleCheck();
}

void PagedListView::showEvent(QShowEvent* event)
{
    QListView::showEvent(event);
    // The check does nothing while the view is hidden, so rows loaded before it was shown are
    // reported from here.
    scheduleVisibleCheck();
}

void PagedListView::scheduleVisibleCheck()
{
    // Starting a running timer restarts it, so several changes in a row end in one check.
    _visibleCheck.start();
}

void PagedListView::_noteVisibleRows()
{
    if (!isVisible() || _model->rowCount() == 0)
        return;
    // Carries out a pending layout now; indexAt would otherwise answer from old row positions.
    executeDelayedItemsLayout();
    const QModelIndex top = indexAt(QPoint(4, 0));
    if (!top.isValid())
        return;
    const QModelIndex bottom = indexAt(QPoint(4, viewport()->height() - 1));
    // No row at the bottom edge means the list ends above it, so the view shows everything down to
    // the last row. That may be the footer, which noteShown ignores.
    const int last = bottom.isValid() ? bottom.row() : _model->rowCount() - 1;
    for (int row = top.row(); row <= last; ++row)
        _model->noteShown(row);
}

std::optional<std::pair<int, int>> PagedListView::itemRowsInView() const
{
    const int items = int(_model->query()->count());
    if (!isVisible() || items == 0)
        return std::nullopt;
    const QModelIndex top = indexAt(QPoint(4, 0));
    if (!top.isValid() || top.row() >= items)
        return std::nullopt;
    const QModelIndex bottom = indexAt(QPoint(4, viewport()->height() - 1));
    const int last = bottom.isValid() ? bottom.row() : items - 1;
    // Cuts off the footer: with 20 items and rows 15 to 20 in view, the result is 15 and 19.
    return std::pair(top.row(), qMin(last, items - 1));
}

void PagedListView::_updateFooter()
{
    using Footer = PagedListModel::Footer;
    const Footer footer = _model->footer();
    const QModelIndex index = footer == Footer::none ? QModelIndex() : _model->index(_model->rowCount() - 1);
    // The same card stays as long as its row still has it, so a repaint of the items does not
    // restart the spinner or replace the retry button.
    if (footer == _footerShown && (footer == Footer::none || indexWidget(index)))
        return;
    _footerShown = footer;
    if (footer == Footer::none)
        return; // the view releases the widget of a removed row itself
    auto* card = new QWidget;
    auto* layout = new QHBoxLayout(card);
    layout->setContentsMargins(14, 4, 14, 4);
    layout->addStretch();
    if (footer == Footer::loadingMore)
    {
        card->setObjectName(u"loadingMoreCard"_s);
        layout->addWidget(new ProgressSpinner(card, 26));
    }
    else
    {
        card->setObjectName(u"loadingMoreFailed"_s);
        QLabel* text = plainLabel(_failedText, card);
        text->setObjectName(u"loadingMoreFailedText"_s);
        text->setToolTip(plainToolTip(_model->query()->failureText()));
        Theme::useSmallFont(text);
        // The view gives its index widgets its own palette; a style sheet colour stays.
        text->setStyleSheet(u"color: %1;"_s.arg(Theme::errorColor().name()));
        layout->addWidget(text);
        auto* retry = new QPushButton(u"Erneut versuchen"_s, card);
        retry->setObjectName(u"loadingMoreRetry"_s);
        // In a dialog a push button is an auto-default button, and Enter could trigger the retry.
        retry->setAutoDefault(false);
        // Queued: the retry replaces this card, button included.
        PagedQueryBase* query = _model->query();
        connect(
            retry, &QPushButton::clicked, query, [query] { query->retry(); }, Qt::QueuedConnection);
        layout->addWidget(retry);
    }
    layout->addStretch();
    // The view takes ownership of the card and deletes the one it replaces at this index.
    setIndexWidget(index, card);
}
