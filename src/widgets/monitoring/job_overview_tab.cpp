/*
 * Lists the fax jobs of one account, with a title search, a refresh and a details dialog per job.
 * The first show event builds the widgets, picks an account and starts the query; later changes of
 * the configuration or the overview values run through _layout. A change of account or search text
 * restarts the query, which fetches its pages through _getJobs and whose signals make
 * _showListArea choose between progress, message and list. _filter and _client stay as the last
 * fetch set them and serve the re-read, and the dialog gets that client too. The listed jobs are
 * shared objects, so a status written into one reaches the list without a new fetch.
 */
#include "widgets/monitoring/job_overview_tab.h"

#include "providers/config.h"
#include "rules/account_failure_text.h"
#include "rules/job_status_label.h"
#include "ui/overview_values.h"
#include "utils/build_settings.h"
#include "utils/log.h"
#include "vezOre/client_factory.h"
#include "vezOre/vezore_exception.h"
#include "widgets/kit/icons.h"
#include "widgets/kit/labelled_field.h"
#include "widgets/kit/labels.h"
#include "widgets/kit/progress_spinner.h"
#include "widgets/kit/status_colours.h"
#include "widgets/kit/theme.h"
#include "widgets/monitoring/job_details_dialog.h"
#include "widgets/monitoring/periodic_reread.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// A circular arrow, the refresh symbol.
QIcon refreshIcon(const QColor& colour)
{
    // drawArc counts in sixteenths of a degree, counter-clockwise from three o'clock. The arc runs
    // from 60 to 350 degrees, and the head sits at its 60 degree end, pointing right, so that the
    // arrow turns clockwise.
    return Icons::drawn([colour](QPainter& painter) {
        painter.setPen(QPen(colour, 2.2, Qt::SolidLine, Qt::RoundCap));
        painter.drawArc(QRectF(5, 5, 14, 14), 60 * 16, 290 * 16);
        QPainterPath head;
        head.moveTo(13.2, 2.4);
        head.lineTo(19.6, 5.6);
        head.lineTo(13.6, 9.6);
        head.closeSubpath();
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawPath(head);
    });
}

void paintText(QLabel* label, const QColor& colour)
{
    // The label's own palette is copied and changed, so its other colours stay as they are.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

void makeBold(QLabel* label)
{
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
}

// The jobs of one page, each held by a shared pointer so that a details dialog can write a new status
// into the very job the list shows. The client is kept in the coroutine for as long as it runs.
QCoro::Task<VezOreListResult<FaxJobPtr>> fetchJobs(Client client, GetJobsFilter filter, int offset,
                                                   Sorting<GetJobsSortField> sorting)
{
    // The parameters are values because the coroutine can still be waiting when its caller has
    // returned; references could dangle by then.
    VezOreListResult<FaxJob> page = co_await client.getJobs(std::move(filter), offset, sorting);
    VezOreListResult<FaxJobPtr> shared;
    shared.total = page.total;
    shared.data.reserve(page.data.size());
    // Each job is moved out of the page, which is local and not read again. The total is taken
    // over as reported, since it may exceed the number of jobs in this page.
    for (FaxJob& job : page.data)
        shared.data.append(std::make_shared<FaxJob>(std::move(job)));
    co_return shared;
}

} // namespace

// The query and the model exist from here on, the widgets only after _build(). The query's signals
// lead to _showListArea, which uses those widgets, so the query must not be started before they
// are built.
JobOverviewTab::JobOverviewTab(AppContext app, QWidget* parent) : QWidget(parent), _app(std::move(app))
{
    setObjectName(u"jobOverviewTab"_s);
    _query = new JobQuery([this](int offset) { return _getJobs(offset); },
                          PagedQueryBase::Options{.distance = 2, .traceHasMore = true}, this);
    _model = new JobListModel(_query, this);
    // The widgets are built when the tab is first shown: behind "Versenden" the window comes up without them.
    connect(_query, &PagedQueryBase::stateChanged, this, &JobOverviewTab::_showListArea);
    // _showListArea works out everything anew from the query's state, so it does no harm when
    // several of these signals arrive for one change.
    connect(_query, &PagedQueryBase::itemsReset, this, &JobOverviewTab::_showListArea);
    connect(_query, &PagedQueryBase::itemsAppended, this, &JobOverviewTab::_showListArea);
    // The first function tells whether a re-read could bring anything new, the second carries it
    // out.
    _statusReread = new PeriodicReread(
        this, [this] { return _shownJobsMayChange(); }, [this] { return _rereadShownJobs(); });
}

void JobOverviewTab::_build()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _pages = new QStackedWidget(this);
    outer->addWidget(_pages);

    // Without a usable default account only a hint.
    auto* hintPage = new QWidget(_pages);
    auto* hintLayout = new QVBoxLayout(hintPage);
    QLabel* hint = plainLabel(u"Bitte konfiguieren Sie Ihr Brevimo-Konto unter \"Konfiguration\"!"_s, hintPage);
    hint->setObjectName(u"noAccountHint"_s);
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    paintText(hint, Theme::errorColor());
    hintLayout->addWidget(hint, 0, Qt::AlignCenter);
    // The hint has to be added first and the content second: _layout picks the page by its index,
    // 0 or 1.
    _pages->addWidget(hintPage);

    _content = new QWidget(_pages);
    auto* layout = new QVBoxLayout(_content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    _pages->addWidget(_content);

    // The row of account, search and refresh.
    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    auto* fields = new QVBoxLayout;
    fields->setSpacing(6);
    _accountField = new QComboBox(_content);
    _accountField->setObjectName(u"accountField"_s);
    auto* accountBox = new LabelledField(u"Brevimo-Konto"_s, _accountField, _content);
    accountBox->useSmallLabel();
    _accountBox = accountBox;
    // Stays hidden until _fillAccountField finds more than one account to choose from.
    _accountBox->hide();
    fields->addWidget(_accountBox);
    _searchField = new QLineEdit(_content);
    _searchField->setObjectName(u"searchField"_s);
    auto* searchBox = new LabelledField(u"Nach Titel suchen"_s, _searchField, _content);
    searchBox->useSmallLabel();
    // The field's own clear button looks its symbol up in the icon themes, which costs a noticeable part
    // of the start; this one is drawn and behaves the same (shown while there is text, empties the field).
    QAction* clearSearch = _searchField->addAction(Icons::clear(Theme::secondaryText()), QLineEdit::TrailingPosition);
    clearSearch->setObjectName(u"clearSearch"_s);
    clearSearch->setText(u"Suche leeren"_s);
    clearSearch->setToolTip(u"Suche leeren"_s);
    clearSearch->setVisible(false);
    // QLineEdit::clear() emits textChanged, which restarts the list, but not textEdited. That one
    // is sent by hand, because pressing the symbol counts as an edit by the user.
    connect(clearSearch, &QAction::triggered, _searchField, [field = _searchField] {
        if (field->text().isEmpty())
            return;
        field->clear();
        Q_EMIT field->textEdited(QString());
    });
    connect(_searchField, &QLineEdit::textChanged, clearSearch,
            [clearSearch](const QString& text) { clearSearch->setVisible(!text.isEmpty()); });
    fields->addWidget(searchBox);
    row->addLayout(fields, 1);
    // Turns while the jobs are asked for again; the loaded ones stay in view meanwhile.
    _refreshProgress = new ProgressSpinner(_content, 20);
    _refreshProgress->setObjectName(u"refreshProgress"_s);
    // The hidden spinner keeps its space, so the search field and the refresh button do not shift
    // when it comes and goes.
    QSizePolicy keepPlace = _refreshProgress->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    _refreshProgress->setSizePolicy(keepPlace);
    _refreshProgress->hide();
    row->addWidget(_refreshProgress, 0, Qt::AlignBottom);
    _refreshButton = new QToolButton(_content);
    _refreshButton->setObjectName(u"refreshButton"_s);
    _refreshButton->setIcon(refreshIcon(Theme::brandColor()));
    _refreshButton->setIconSize(QSize(24, 24));
    _refreshButton->setAutoRaise(true);
    _refreshButton->setToolTip(u"Aktualisieren"_s);
    _refreshButton->setAccessibleName(u"Aktualisieren"_s);
    _refreshButton->setCursor(Qt::PointingHandCursor);
    row->addWidget(_refreshButton, 0, Qt::AlignBottom);
    layout->addLayout(row);

    _successLine = plainLabel(u"Ihr Faxauftrag wurde erfolgreich eingeplant."_s, _content);
    _successLine->setObjectName(u"jobCreatedLine"_s);
    makeBold(_successLine);
    paintText(_successLine, StatusColours::of(StatusColour::green, {}));
    _successLine->setCursor(Qt::PointingHandCursor);
    // A label has no clicked signal, so eventFilter() watches for the mouse button on this line.
    _successLine->installEventFilter(this);
    _successLine->hide();
    layout->addWidget(_successLine);

    _introduction = new QFrame(_content);
    _introduction->setObjectName(u"introduction"_s);
    _introduction->setStyleSheet(
        Theme::sheet(u"QFrame#introduction { background: {successTint}; border-radius: 4px; }"_s));
    auto* introLayout = new QVBoxLayout(_introduction);
    introLayout->setContentsMargins(14, 10, 14, 10);
    introLayout->setSpacing(6);
    QLabel* valid = plainLabel(u"Ihr Autorisierungs-Schlüssel ist gültig."_s, _introduction);
    makeBold(valid);
    introLayout->addWidget(valid);
    QLabel* start =
        plainLabel(u"Jetzt können Sie Ihre Faxaussendungen über Ihren Tessaro Brevimo starten."_s, _introduction);
    start->setWordWrap(true);
    introLayout->addWidget(start);
    QLabel* steps = plainLabel(u"1. Fax-Dokument öffnen\n2. Tessaro Brevimo als Drucker auswählen und den Druckauftrag "
                               u"starten\n3. Im Druckdialog die Eingabefelder \"Titel\", \"Versandzeitpunkt\" und "
                               u"\"Empfängernummer\" ausfüllen\n4. Auftrag einplanen"_s,
                               _introduction);
    steps->setObjectName(u"introductionSteps"_s);
    steps->setWordWrap(true);
    steps->setContentsMargins(16, 0, 0, 0);
    introLayout->addWidget(steps);
    QLabel* more = linkLabel(Theme::sheet(u"Weitere Informationen zu unserem Brevimo finden Sie auf unserer "
                                          u"<a href=\"help\" style=\"color: {helpLink}; text-decoration: underline;\">"
                                          u"Hilfeseite</a>."_s),
                             _introduction);
    more->setObjectName(u"introductionHelp"_s);
    more->setWordWrap(true);
    // The link's target in the text is only a placeholder; the address comes from the build
    // settings when the link is pressed.
    connect(more, &QLabel::linkActivated, this, [this] { _app.systemActions.openUrl(QUrl(BuildSettings::helpUrl())); });
    introLayout->addWidget(more);
    _introduction->hide();
    layout->addWidget(_introduction);

    // Asking again for jobs already listed failed: the jobs stay, this line above them says so.
    _refreshFailedLine = new QWidget(_content);
    _refreshFailedLine->setObjectName(u"listRefreshFailedLine"_s);
    auto* failedLayout = new QHBoxLayout(_refreshFailedLine);
    failedLayout->setContentsMargins(0, 0, 0, 0);
    _refreshFailedText = plainLabel(QString(), _refreshFailedLine);
    _refreshFailedText->setObjectName(u"listRefreshFailedText"_s);
    _refreshFailedText->setWordWrap(true);
    Theme::useSmallFont(_refreshFailedText);
    paintText(_refreshFailedText, Theme::errorColor());
    failedLayout->addWidget(_refreshFailedText, 1);
    auto* retry = new QPushButton(u"Erneut versuchen"_s, _refreshFailedLine);
    retry->setObjectName(u"listRefreshRetryButton"_s);
    retry->setAccessibleName(u"Erneut versuchen"_s);
    retry->setAutoDefault(false);
    // Leads to _refresh and not to _refreshPressed, so trying again leaves the success line and
    // the introduction as they are.
    connect(retry, &QPushButton::clicked, this, &JobOverviewTab::_refresh);
    failedLayout->addWidget(retry);
    _refreshFailedLine->hide();
    layout->addWidget(_refreshFailedLine);

    // The list area.
    _listArea = new QStackedWidget(_content);
    _listArea->setObjectName(u"jobListArea"_s);
    _progressPage = new QWidget(_listArea);
    _progressPage->setObjectName(u"jobListProgress"_s);
    auto* progressLayout = new QVBoxLayout(_progressPage);
    progressLayout->addWidget(new ProgressSpinner(_progressPage), 0, Qt::AlignCenter);
    _listArea->addWidget(_progressPage);

    _messagePage = new QWidget(_listArea);
    auto* messageLayout = new QVBoxLayout(_messagePage);
    messageLayout->addStretch();
    _emptyText = plainLabel(QString(), _messagePage);
    _emptyText->setObjectName(u"emptyText"_s);
    Theme::useSmallFont(_emptyText);
    _accountFailure = plainLabel(QString(), _messagePage);
    _accountFailure->setObjectName(u"accountFailureText"_s);
    Theme::useSmallFont(_accountFailure);
    makeBold(_accountFailure);
    paintText(_accountFailure, StatusColours::of(StatusColour::red, {}));
    _failureTitle = plainLabel(u"Fehler bei Abfrage der Aufträge"_s, _messagePage);
    _failureTitle->setObjectName(u"failureTitle"_s);
    makeBold(_failureTitle);
    paintText(_failureTitle, Theme::errorColor());
    _failureDetail = plainLabel(QString(), _messagePage);
    _failureDetail->setObjectName(u"failureDetail"_s);
    paintText(_failureDetail, Theme::errorColor());
    // The four texts share one page between two stretches. All start hidden, and _showListArea
    // shows those that fit the state.
    for (QLabel* label : {_emptyText, _accountFailure, _failureTitle, _failureDetail})
    {
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        label->hide();
        messageLayout->addWidget(label);
    }
    messageLayout->addStretch();
    _listArea->addWidget(_messagePage);

    _list = new JobListView(_model, _listArea);
    _listArea->addWidget(_list);
    // With its texts hidden this page is blank, which is what shows before any jobs have been
    // asked for.
    _listArea->setCurrentWidget(_messagePage);
    layout->addWidget(_listArea, 1);

    // activated comes only from a choice by the user, not from refilling the box. The index fits
    // the configuration's list because _fillAccountField adds the accounts in that order; the
    // check covers a list that has become shorter.
    connect(_accountField, &QComboBox::activated, this, [this](int index) {
        const QList<ApiAccountPtr>& accounts = _app.config->apiAccounts();
        if (index < 0 || index >= accounts.size())
            return;
        _account = accounts.at(index);
        _resetListData();
    });
    // Each change of the text starts the list over from its first page, including the change made
    // by the clear symbol.
    connect(_searchField, &QLineEdit::textChanged, this, [this] { _resetListData(); });
    connect(_refreshButton, &QToolButton::clicked, this, &JobOverviewTab::_refreshPressed);
    // A slot cannot wait for a coroutine, so the task is let run on its own; _openJob checks for
    // itself whether the tab still exists.
    connect(_list, &JobListView::jobActivated, this, [this](int row) { runDetached(_openJob(row)); });
    // The jobs asked for again have arrived: the list shows them from the top, as after starting over.
    connect(_query, &PagedQueryBase::itemsReset, this, [this] {
        if (_query->count() == 0)
            return;
        _list->resetScroll();
        _list->scrollToTop();
    });
}

void JobOverviewTab::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Show events come again whenever the tab is returned to; the widgets, the account and the
    // connections are set up once.
    if (!_setUp)
        _setUpState();
}

bool JobOverviewTab::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _successLine && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
    {
        // The line is not hidden here: _layout takes its visibility from showJobCreated().
        _app.overview->setShowJobCreated(false);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void JobOverviewTab::_setUpState()
{
    // Set before building, so that a show event arriving meanwhile does not build everything a
    // second time.
    _setUp = true;
    _build();
    // Built while the tab is being shown: its direct child is shown here, the rest with it.
    _pages->show();
    // An account handed over by another part of the program goes before the first configured one.
    // With neither, _account stays null and nothing is fetched.
    if (ApiAccountPtr pending = _app.overview->takePendingOverviewAccount())
        _account = std::move(pending);
    else if (!_app.config->apiAccounts().isEmpty())
        _account = _app.config->apiAccounts().first();
    if (_account)
        _resetListData();
    // Connected only now, as _layout needs the widgets. Changes made before the first show were
    // not heard, so _layout is called once by hand to catch up.
    connect(_app.config, &Config::changed, this, &JobOverviewTab::_layout);
    connect(_app.overview, &OverviewValues::changed, this, &JobOverviewTab::_layout);
    _layout();
}

void JobOverviewTab::_layout()
{
    // Calls made during a pass can signal a change that leads back here; the second flag keeps
    // such a signal from starting a pass inside the running one.
    if (!_setUp || _layingOut)
        return;
    _layingOut = true;
    const bool configured = _app.config->isDefaultAccountConfigured();
    _pages->setCurrentIndex(configured ? 1 : 0);
    // Without a usable default account the choice is left alone, since only the hint is in view.
    if (configured)
        _chooseAccount();
    _fillAccountField();
    _successLine->setVisible(_app.overview->showJobCreated());
    _introduction->setVisible(_app.overview->showIntroduction());
    _showListArea();
    _layingOut = false;
}

void JobOverviewTab::_chooseAccount()
{
    const QList<ApiAccountPtr>& accounts = _app.config->apiAccounts();
    // A handed-over account wins over the present choice and restarts the list even if it is the
    // same one.
    if (ApiAccountPtr pending = _app.overview->takePendingOverviewAccount())
    {
        _account = std::move(pending);
        _resetListData();
    }
    else if (!_account)
    {
        _account = accounts.isEmpty() ? nullptr : accounts.first();
    }
    else if (!accounts.contains(_account))
    {
        // Gone from the configuration: the same entry, not one with an equal name or key.
        _account = accounts.isEmpty() ? nullptr : accounts.first();
        if (_account)
            _resetListData();
    }
}

void JobOverviewTab::_fillAccountField()
{
    const QList<ApiAccountPtr>& accounts = _app.config->apiAccounts();
    // With one account or none there is nothing to choose, so the field is left out.
    _accountBox->setVisible(accounts.size() > 1);
    // Emptying and refilling the box changes its index several times; the blocker keeps those
    // changes, which no user made, from being signalled. It ends with the method.
    const QSignalBlocker blocker(_accountField);
    _accountField->clear();
    for (const ApiAccountPtr& account : accounts)
        _accountField->addItem(account->name());
    // An account that is not in the list gives -1, which leaves the box without a selection.
    _accountField->setCurrentIndex(int(accounts.indexOf(_account)));
}

void JobOverviewTab::_showListArea()
{
    using FirstPage = PagedQueryBase::FirstPage;
    // All state changes of the query pass through here, which makes it the place to log a failure.
    _logFailure();
    // Hidden first, so that a text from an earlier state cannot stay beside the one chosen below.
    for (QLabel* label : {_emptyText, _accountFailure, _failureTitle, _failureDetail})
        label->hide();
    // The small spinner and the failure line belong to a refresh over jobs already listed. A first
    // page that is pending or has failed takes the whole area instead.
    const bool listed = _query->firstPage() == FirstPage::loaded;
    _refreshProgress->setVisible(listed && _query->isRefreshing());
    if (listed && _query->refreshFailed())
        _refreshFailedText->setText(u"Aktualisierung fehlgeschlagen ("_s % _query->failureText() % u')');
    _refreshFailedLine->setVisible(listed && _query->refreshFailed());
    switch (_query->firstPage())
    {
    case FirstPage::none:
        // No text has been shown since the loop above, so this page is blank.
        _listArea->setCurrentWidget(_messagePage);
        return;
    case FirstPage::pending:
        _listArea->setCurrentWidget(_progressPage);
        return;
    case FirstPage::failed:
        // An exception pointer reveals its type only when rethrown, so the failure is thrown again
        // to tell a refused account from the rest. A refusal gets a text chosen by its code, with
        // 0 standing for none; anything else gets the general title and its own text in brackets.
        try
        {
            std::rethrow_exception(_query->failure());
        }
        catch (const VezOreAuthException& refusal)
        {
            _accountFailure->setText(accountFailureText(refusal.code().value_or(0)));
            _accountFailure->show();
        }
        catch (...)
        {
            _failureDetail->setText(u'(' % _query->failureText() % u')');
            _failureTitle->show();
            _failureDetail->show();
        }
        _listArea->setCurrentWidget(_messagePage);
        return;
    case FirstPage::loaded:
        break;
    }
    if (_query->count() == 0)
    {
        // Asks the filter the jobs were fetched with and not the search field, so the text matches
        // the result on display.
        _emptyText->setText(_filter.filterTitle ? u"Es sind keine Aufträge zu Ihrer Filtereinstellung vorhanden"_s
                                                : u"Keine Aufträge vorhanden"_s);
        _emptyText->show();
        _listArea->setCurrentWidget(_messagePage);
        return;
    }
    _listArea->setCurrentWidget(_list);
}

void JobOverviewTab::_logFailure()
{
    const bool failed = _query->firstPage() == PagedQueryBase::FirstPage::failed ||
                        _query->furtherPage() == PagedQueryBase::FurtherPage::failed || _query->refreshFailed();
    // This runs again with each state change and each layout, while the failure stays the same.
    // Exception pointers are equal when they refer to the same exception object, so one failure is
    // logged once, and a later one is logged even if its text is the same.
    if (!failed || !_query->failure() || _query->failure() == _loggedFailure)
        return;
    _loggedFailure = _query->failure();
    Log::c(_query->failureText());
}

void JobOverviewTab::_resetListData()
{
    if (!_account)
        return;
    // The list must exist by now, so this may run only after _build(). A scroll to the top that is
    // under way is stopped before the rows are replaced.
    _list->resetScroll();
    _query->restart();
}

QCoro::Task<VezOreListResult<FaxJobPtr>> JobOverviewTab::_getJobs(int offset)
{
    // Read again for each page. As a change of the text restarts the query, the pages of one list
    // still share a filter.
    const QString search = _searchField->text();
    // An empty field means no title filter at all, not a search for an empty title.
    _filter.filterTitle = search.isEmpty() ? std::nullopt : std::optional<QString>(search);
    // Needs an account, which _resetListData and _refresh make sure of before they start the
    // query. The client is kept for the re-read and the details dialog.
    _client.emplace(_app.clients->forAccount(_account));
    // This method is no coroutine itself: it passes on the task of fetchJobs, which holds its own
    // copies of client and filter and so does not depend on the members while it waits.
    return fetchJobs(_client->client, _filter, offset, _sorting);
}

void JobOverviewTab::_refreshPressed()
{
    // Pressing the button dismisses the success line and the introduction before the jobs are
    // asked for again.
    _app.overview->setShowJobCreated(false);
    _app.overview->setShowIntroduction(false);
    _refresh();
}

void JobOverviewTab::_refresh()
{
    // Jobs already listed stay in view until their new state has arrived, and stay when it cannot be
    // had; without a list yet (none asked for, or the first page failed) the tab starts over.
    if (!_account)
        return;
    if (_query->firstPage() != PagedQueryBase::FirstPage::loaded)
    {
        _resetListData();
        return;
    }
    // A press while a refresh is running starts no second one.
    if (!_query->isRefreshing())
        _query->refresh();
}

bool JobOverviewTab::_shownJobsMayChange() const
{
    // The order matters: _setUp comes first because the list used below exists only once the tab
    // is built. During a refresh there is no point in a re-read, as the new state is already on
    // its way.
    if (!_setUp || !_client || _query->firstPage() != PagedQueryBase::FirstPage::loaded || _query->isRefreshing())
        return false;
    const std::optional<std::pair<int, int>> rows = _list->itemRowsInView();
    if (!rows)
        return false;
    // Both ends of the range are included. With rows 3 to 5 in view and only the job in row 5 not
    // final, the answer is true; if all three are final it is false, whatever the state of jobs
    // out of view.
    for (int row = rows->first; row <= rows->second; ++row)
    {
        if (!JobStatusLabel::isFinal(_query->items().at(row)->status))
            return true;
    }
    return false;
}

QCoro::Task<void> JobOverviewTab::_rereadShownJobs()
{
    // Asked for anew, because the user may have scrolled since the check; the rows may also be
    // gone altogether.
    const std::optional<std::pair<int, int>> rows = _list->itemRowsInView();
    if (!rows || !_client)
        co_return;
    // The page that starts with the first job in view, under the query the list was loaded with (not the
    // search text typed since); the jobs read are written into the listed ones by id, as a job submitted
    // meanwhile moves the others down.
    // Bound first: GCC 12 destroys temporaries of a co_await expression twice (the lambdas here).
    QCoro::Task<void> reread = _query->reread(
        rows->first, JobQuery::Match::anywhere,
        [](const FaxJobPtr& fresh, const FaxJobPtr& listed) { return fresh->id == listed->id; },
        [client = _client->client, filter = _filter, sorting = _sorting](int offset) {
            // Client, filter and sorting are copies taken at the start, so a restart that replaces
            // the members meanwhile does not alter this request.
            return fetchJobs(client, filter, offset, sorting);
        });
    co_await std::move(reread);
}

QCoro::Task<void> JobOverviewTab::_openJob(int row)
{
    // Null for the footer and for a row that no longer exists. The shared pointer keeps the job
    // alive while the dialog is open, even if the list drops it in a refresh.
    const FaxJobPtr job = _model->job(row);
    if (!job || !_client)
        co_return;
    // The dialog can stay open for long, and the tab may be destroyed meanwhile. The local copies
    // of context and client do not depend on the tab, and the guarded pointer tells afterwards
    // whether its members may still be used.
    QPointer<JobOverviewTab> self(this);
    const AppContext app = _app;
    const AccountClient client = *_client;
    co_await JobDetailsDialog::show(app, this, job, client);
    if (!self)
        co_return;
    // The dialog may have changed the job's state in place; show it without asking the service again.
    _app.overview->setShowJobCreated(false);
    _app.overview->setShowIntroduction(false);
    // The status was written straight into the job, past the model, so the rows have to be told to
    // show it.
    _model->refreshRows();
    _layout();
}
