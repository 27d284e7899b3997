#pragma once

#include "forms/paged_query.h"
#include "rules/status_colour.h"
#include "vezOre/models/fax_job.h"
#include "widgets/monitoring/paged_list_view.h"

#include <QColor>
#include <QStyledItemDelegate>

#include <memory>

class QPropertyAnimation;
class QToolButton;

using FaxJobPtr = std::shared_ptr<FaxJob>;
using JobQuery = PagedQuery<FaxJobPtr>;

// The loaded jobs of a job query as rows, one per job, newest first as the service sent them, followed by
// the footer row while a further page loads or has failed.
class JobListModel : public PagedListModel
{
    Q_OBJECT

public:
    enum Role
    {
        // The send time in local time, "dd.MM.yyyy HH:mm"; empty when the job has none.
        sendTimeRole = PagedListModel::firstItemRole,
        statusTextRole,
        // The StatusColour of the state, as int.
        statusColourRole,
    };

    explicit JobListModel(JobQuery* query, QObject* parent = nullptr);

    // The job itself (the object the query holds); null for the footer.
    FaxJobPtr job(int row) const;

protected:
    QVariant rowData(int row, int role) const override;
    // Traces "building {title}".
    void rowFirstShown(int row) override;

private:
    JobQuery* _jobs;
};

// Paints one job as a card: title (elided) and send time on the left, the state label with a magnifier
// in its colour on the right. The footer row is left to the view's footer widget.
class JobItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int itemHeight = 62;

    using QStyledItemDelegate::QStyledItemDelegate;

    // Where the magnifier (the sign that a tap opens the details) is drawn in a row of `rowRect`.
    static QRectF detailsIconRect(const QRect& rowRect);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The job list: items are built only as they come into view, the footer row holds a progress card or a
// retry line, and from 150 pixels down a round button at the lower right brings the list back to its top.
// The list scrolls on past its last row by the button's height and margins, so that the button never
// covers a row at the end, and a row brought into view at the bottom stops above the button.
class JobListView : public PagedListView
{
    Q_OBJECT

public:
    static constexpr int scrolledDownFrom = 150;
    static constexpr int scrollToTopMs = 500;
    static constexpr int upButtonSize = 44;
    static constexpr int upButtonInset = 16;
    // The empty room below the last row.
    static constexpr int roomBelowEnd = upButtonSize + 2 * upButtonInset;

    explicit JobListView(JobListModel* model, QWidget* parent = nullptr);

    bool isScrolledDown() const { return _scrolledDown; }
    QToolButton* upButton() const { return _upButton; }
    // Forgets the scrolled-down state and stops a running scroll to the top (the list starts over).
    void resetScroll();
    void scrollToTopAnimated();
    // As the list's own, but a row at the bottom stops above the round button.
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

Q_SIGNALS:
    void scrolledDownChanged(bool scrolledDown);
    // A row was pressed or activated with the keyboard.
    void jobActivated(int row);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void updateGeometries() override;

private:
    void _followScroll(int value);
    void _placeUpButton();

    QToolButton* _upButton;
    QPropertyAnimation* _scrollAnimation;
    bool _scrolledDown = false;
};
