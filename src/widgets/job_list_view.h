#pragma once

#include "forms/paged_query.h"
#include "rules/status_colour.h"
#include "vezOre/models/fax_job.h"

#include <QAbstractListModel>
#include <QColor>
#include <QList>
#include <QListView>
#include <QStyledItemDelegate>
#include <QTimer>

#include <memory>

class QPropertyAnimation;
class QToolButton;

using FaxJobPtr = std::shared_ptr<FaxJob>;
using JobQuery = PagedQuery<FaxJobPtr>;

// The loaded jobs of a job query as rows, one per job, newest first as the service sent them. While a
// further page is loading or has failed, one more row follows the jobs: the footer, which the view
// fills with a progress card or a retry line.
class JobListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role
    {
        // The send time in local time, "dd.MM.yyyy HH:mm"; empty when the job has none.
        sendTimeRole = Qt::UserRole + 1,
        statusTextRole,
        // The StatusColour of the state, as int.
        statusColourRole,
        // True for the footer row.
        footerRole,
    };

    explicit JobListModel(JobQuery* query, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    bool hasFooter() const { return _footer; }
    // The job itself (the object the query holds); null for the footer.
    FaxJobPtr job(int row) const;
    // The view shows the row for the first time since the list started: traces it and lets the query
    // decide whether a further page is due.
    void noteShown(int row);
    // Repaints every row, for a state written into a job from elsewhere.
    void refreshRows();

private:
    void _followState();

    JobQuery* _query;
    bool _footer = false;
    QList<bool> _shown;
};

// Paints one job as a card: title (elided) and send time on the left, the state label with a magnifier
// in its colour on the right. The footer row is left to the view's footer widget.
class JobItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int itemHeight = 62;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The job list: items are built only as they come into view (each shown row is reported to the model),
// the footer row holds a progress card or a retry line, and from 150 pixels down a round button at the
// lower right brings the list back to its top.
class JobListView : public QListView
{
    Q_OBJECT

public:
    static constexpr int scrolledDownFrom = 150;
    static constexpr int scrollToTopMs = 500;

    explicit JobListView(JobListModel* model, JobQuery* query, QWidget* parent = nullptr);

    bool isScrolledDown() const { return _scrolledDown; }
    QToolButton* upButton() const { return _upButton; }
    // Forgets the scrolled-down state and stops a running scroll to the top (the list starts over).
    void resetScroll();
    void scrollToTopAnimated();

Q_SIGNALS:
    void scrolledDownChanged(bool scrolledDown);
    // A row was pressed or activated with the keyboard.
    void jobActivated(int row);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void _scheduleVisibleCheck();
    void _noteVisibleRows();
    void _followScroll(int value);
    void _updateFooter();
    void _placeUpButton();

    JobListModel* _model;
    JobQuery* _query;
    QTimer _visibleCheck;
    QToolButton* _upButton;
    QPropertyAnimation* _scrollAnimation;
    bool _scrolledDown = false;
    // What the footer row shows at present: 0 none, 1 progress card, 2 retry line.
    int _footerKind = 0;
};
