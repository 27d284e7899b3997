#pragma once

#include "forms/paged_query.h"
#include "vezOre/client.h"
#include "vezOre/models/fax_job.h"
#include "vezOre/models/fax_job_recipient.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>
#include <QWidget>

#include <memory>

class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;
class ProgressSpinner;
class ResultCodeProvider;

// The recipients of one job as list rows. Behind the loaded recipients comes one more row while a
// further page loads (a progress card) or after it failed (a retry line). A recipient's result is worked
// out each time it is read, from the job's status of that moment, so a hold or cancel shows at once.
class JobRecipientModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum class Kind
    {
        recipient,
        loadingMore,
        retry,
    };

    enum Role
    {
        KindRole = Qt::UserRole + 1,
        // "dd.MM.yyyy HH:mm Uhr" as the service wrote the time, or empty without a send time.
        SendTimeRole,
        ResultTextRole,
        // StatusColour and RecipientResult::Symbol, as integers.
        ResultColourRole,
        ResultSymbolRole,
    };

    JobRecipientModel(PagedQuery<FaxJobRecipient>* query, std::shared_ptr<const FaxJob> job,
                      const ResultCodeProvider* resultCodes, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Kind kind(int row) const;

    // The job's status changed: every row is read again.
    void jobChanged();

private:
    void _updateFooter();
    static Kind _footerOf(const PagedQueryBase& query);

    PagedQuery<FaxJobRecipient>* _query;
    std::shared_ptr<const FaxJob> _job;
    const ResultCodeProvider* _resultCodes;
    // The extra row behind the recipients as the view knows it.
    Kind _footer = Kind::recipient;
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
// first page is asked for at once; a further one when the last loaded recipient comes into view. Pulling
// the list down past its top (with the mouse, or the wheel at the top) or F5 asks for the first page again
// while the loaded recipients stay in view; its answer replaces them in one step.
class JobRecipientList : public QWidget
{
    Q_OBJECT

public:
    // How far the list has to be pulled down past its top to refresh.
    static constexpr int pullDistance = 64;

    JobRecipientList(std::shared_ptr<const FaxJob> job, Client client, const ResultCodeProvider* resultCodes,
                     QWidget* parent = nullptr);

    PagedQuery<FaxJobRecipient>* query() const { return _query; }
    JobRecipientModel* model() const { return _model; }
    QListView* view() const { return _view; }

    // The job's status changed; the recipients without result follow it, without a request.
    void jobChanged();
    // Asks for the first page again, keeping the loaded recipients in view until it arrives.
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void _updateState();
    void _scheduleVisibleCheck();
    void _checkVisibleItems();
    void _placeIndicator();
    void _updateFooterWidget();

    PagedQuery<FaxJobRecipient>* _query;
    JobRecipientModel* _model;
    QStackedWidget* _pages;
    QLabel* _failureTitle;
    QLabel* _failureDetail;
    QListView* _view;
    QWidget* _refreshFailedLine;
    QLabel* _refreshFailedText;
    ProgressSpinner* _indicator;
    bool _visibleCheckPending = false;
    // Pulling with the mouse: where the press was, and how far the list is pulled past its top.
    std::optional<int> _pressY;
    int _pulled = 0;
};
