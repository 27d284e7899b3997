#pragma once

#include "forms/paged_query.h"
#include "vezOre/client.h"
#include "vezOre/models/fax_job.h"
#include "vezOre/models/fax_job_recipient.h"
#include "widgets/monitoring/paged_list_view.h"

#include <QStyledItemDelegate>
#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;
class QStackedWidget;
class ProgressSpinner;
class ResultCodeProvider;

// The recipients of one job as list rows, followed by the footer row while a further page loads or has
// failed. A recipient's result is worked out each time it is read, from the job's status of that moment,
// so a hold or cancel shows at once.
class JobRecipientModel : public PagedListModel
{
    Q_OBJECT

public:
    enum Role
    {
        // "dd.MM.yyyy HH:mm Uhr", or empty without a send time. A time the service gave with its zone is
        // shown in this computer's time, like the job's send time; one without a zone as it was written.
        SendTimeRole = PagedListModel::firstItemRole,
        ResultTextRole,
        // StatusColour and RecipientResult::Symbol, as integers.
        ResultColourRole,
        ResultSymbolRole,
    };

    JobRecipientModel(PagedQuery<FaxJobRecipient>* query, std::shared_ptr<const FaxJob> job,
                      const ResultCodeProvider* resultCodes, QObject* parent = nullptr);

    // The job's status changed: every row is read again.
    void jobChanged() { refreshRows(); }

protected:
    QVariant rowData(int row, int role) const override;

private:
    PagedQuery<FaxJobRecipient>* _recipients;
    std::shared_ptr<const FaxJob> _job;
    const ResultCodeProvider* _resultCodes;
};

// Paints a recipient as a card: the fax number, the send time in the middle, the result text and its
// symbol on the right.
class JobRecipientDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int rowHeight = 62;

    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The lower part of a job's details: its recipients with their delivery results, twenty at a time. The
// first page is asked for at once; a further one when the last loaded recipient comes into view. Dragging
// the list down past its top, or F5, asks for the first page again while the loaded recipients stay in
// view; its answer replaces them in one step. The wheel only scrolls: a turn up at the top refreshes
// nothing, so a long list is not cut back to its first page by accident.
class JobRecipientList : public QWidget
{
    Q_OBJECT

public:
    // How far the list has to be pulled down past its top to refresh.
    static constexpr int pullDistance = 64;
    // The line width of the refresh indicator.
    static constexpr qreal indicatorStroke = 2.5;

    JobRecipientList(std::shared_ptr<const FaxJob> job, Client client, const ResultCodeProvider* resultCodes,
                     QWidget* parent = nullptr);

    PagedQuery<FaxJobRecipient>* query() const { return _query; }
    JobRecipientModel* model() const { return _model; }
    PagedListView* view() const { return _view; }

    // The job's status changed; the recipients without result follow it, without a request.
    void jobChanged();
    // Asks for the first page again, keeping the loaded recipients in view until it arrives.
    void refresh();
    // Reads the recipients in view again and writes their new results into the rows where they are
    // listed, without any sign on screen: rows, scroll position and focus stay. A failure travels on.
    QCoro::Task<void> rereadInView();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void _updateState();
    void _placeIndicator();

    std::shared_ptr<const FaxJob> _job;
    std::shared_ptr<const Client> _client;
    PagedQuery<FaxJobRecipient>* _query;
    JobRecipientModel* _model;
    QStackedWidget* _pages;
    QLabel* _failureTitle;
    QLabel* _failureDetail;
    PagedListView* _view;
    QWidget* _refreshFailedLine;
    QLabel* _refreshFailedText;
    ProgressSpinner* _indicator;
    // Pulling with the mouse: where the press was, and how far the list is pulled past its top.
    std::optional<int> _pressY;
    int _pulled = 0;
};
