#pragma once

#include "providers/api_account.h"
#include "ui/app_context.h"
#include "vezOre/client_factory.h"
#include "widgets/monitoring/job_list_view.h"

#include <QCoroTask>
#include <QWidget>

#include <optional>

class PeriodicReread;
class ProgressSpinner;
class QComboBox;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QToolButton;

// The tab "Aufträge": the jobs of one configured account, newest first, twenty at a time, with a title
// search, the account choice (with more than one account), a refresh button, the success line after a
// submission and the introduction for new users. A tap on a job opens its details.
//
// Its state (account, search text, loaded jobs, scroll position) is made when the tab is first shown and
// kept while the user switches tabs; nothing is requested before that. It follows the configuration and
// the overview values and lays itself out anew whenever one of them changes.
class JobOverviewTab : public QWidget
{
    Q_OBJECT

public:
    explicit JobOverviewTab(AppContext app, QWidget* parent = nullptr);

    bool isSetUp() const { return _setUp; }
    const ApiAccountPtr& selectedAccount() const { return _account; }
    JobQuery* query() const { return _query; }
    // The list exists once the tab has been shown (see isSetUp).
    JobListView* listView() const { return _list; }
    // Reads the jobs in view again every 30 seconds while one of them may still change.
    PeriodicReread* statusReread() const { return _statusReread; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _build();
    void _setUpState();
    void _layout();
    void _chooseAccount();
    void _fillAccountField();
    void _showListArea();
    void _logFailure();
    void _resetListData();
    QCoro::Task<VezOreListResult<FaxJobPtr>> _getJobs(int offset);
    void _refreshPressed();
    void _refresh();
    bool _shownJobsMayChange() const;
    QCoro::Task<void> _rereadShownJobs();
    QCoro::Task<void> _openJob(int row);

    AppContext _app;
    bool _setUp = false;
    bool _layingOut = false;

    ApiAccountPtr _account;
    // The client the list was read with last, with its account.
    std::optional<AccountClient> _client;
    GetJobsFilter _filter;
    Sorting<GetJobsSortField> _sorting{GetJobsSortField::createTime, SortOrder::desc};
    JobQuery* _query;
    JobListModel* _model;
    std::exception_ptr _loggedFailure;

    QStackedWidget* _pages;
    QWidget* _content;
    QWidget* _accountBox;
    QComboBox* _accountField;
    QLineEdit* _searchField;
    QToolButton* _refreshButton;
    QLabel* _successLine;
    QWidget* _introduction;
    QStackedWidget* _listArea;
    QWidget* _progressPage;
    QWidget* _messagePage;
    QLabel* _emptyText;
    QLabel* _accountFailure;
    QLabel* _failureTitle;
    QLabel* _failureDetail;
    JobListView* _list;
    // Above the loaded jobs when asking for them again failed, with its button "Erneut versuchen".
    QWidget* _refreshFailedLine = nullptr;
    QLabel* _refreshFailedText = nullptr;
    ProgressSpinner* _refreshProgress = nullptr;
    PeriodicReread* _statusReread;
};
