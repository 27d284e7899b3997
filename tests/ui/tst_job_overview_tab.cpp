#include "label_formats.h"
#include "providers/config.h"
#include "rules/account_failure_text.h"
#include "screens/main_screen.h"
#include "stdout_capture.h"
#include "task_helpers.h"
#include "ui_fixture.h"
#include "ui_helpers.h"
#include "utils/build_settings.h"
#include "utils/log.h"
#include "widgets/monitoring/job_list_view.h"
#include "widgets/monitoring/job_overview_tab.h"
#include "widgets/monitoring/periodic_reread.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QUrlQuery>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
const QString manyKey = u"V13l3Jobs0000000000000000000000a"_s;     // 45 jobs
const QString fewKey = u"W3n1g3Jobs00000000000000000000b1"_s;      // 3 jobs
const QString emptyKey = u"K31n3Jobs000000000000000000000c2"_s;    // none
const QString inactiveKey = u"1n4kt1v000000000000000000000000d"_s; // refused with 812
const QString lockedKey = u"G3sp3rrt00000000000000000000000e"_s;   // refused with 813
const QString unknownKey = u"Unb3k4nnt0000000000000000000000f"_s;  // refused with 820

constexpr int manyJobs = 45;
} // namespace

// The tab "Aufträge" on its own or inside the main screen, against the service simulator.
class TestJobOverviewTab : public QObject
{
    Q_OBJECT

private:
    TestSupport::UiFixture _ui;
    std::unique_ptr<QWidget> _host;
    JobOverviewTab* _tab = nullptr;

    // Stores the accounts, loads the configuration and shows a new tab with them.
    JobOverviewTab* showTab(const QList<ApiAccountPtr>& accounts)
    {
        _ui.storeAccounts(accounts);
        TestSupport::awaitTask(_ui.config->load());
        return showLoadedTab();
    }

    // Shows a new tab on the configuration as it is.
    JobOverviewTab* showLoadedTab()
    {
        _host = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(_host.get());
        _tab = new JobOverviewTab(_ui.context(), _host.get());
        layout->addWidget(_tab);
        TestSupport::UiFixture::showWindow(*_host);
        return _tab;
    }

    JobOverviewTab* showTab(const QString& key) { return showTab({ApiAccount::create(u"Konto"_s, key)}); }

    // The job list requests so far, each as its query with the key it was sent with as "key".
    QList<QUrlQuery> jobRequests() const
    {
        QList<QUrlQuery> found;
        for (const auto& request : _ui.simulator.requests())
        {
            if (request.method != "GET" || !request.path.endsWith("/jobs"))
                continue;
            QUrlQuery query(QString::fromUtf8(request.query));
            query.addQueryItem(u"key"_s, QString::fromUtf8(request.header("X-Auth-Token")));
            found << query;
        }
        return found;
    }

    QStringList requestedOffsets() const
    {
        QStringList offsets;
        // The first page goes without an offset.
        for (const QUrlQuery& query : jobRequests())
            offsets << (query.hasQueryItem(u"objectOffset"_s) ? query.queryItemValue(u"objectOffset"_s) : u"0"_s);
        return offsets;
    }

    template <typename T = QWidget>
    T* find(const QString& name) const
    {
        return _tab->findChild<T*>(name);
    }

    bool shows(const QString& name) const
    {
        auto* widget = find(name);
        return widget && widget->isVisible();
    }

    bool listShown() const { return _tab->listView()->isVisible(); }
    int loadedRows() const { return int(_tab->query()->count()); }

    void scrollTo(int value) { _tab->listView()->verticalScrollBar()->setValue(value); }

    // Scrolls to the end until every job is loaded and the last one has been built. It scrolls again at
    // every look: rows just added may not be laid out yet at the first scroll.
    void scrollToEnd()
    {
        JobQuery* query = _tab->query();
        QScrollBar* bar = _tab->listView()->verticalScrollBar();
        for (int round = 0; round < 10 && !QTest::currentTestFailed(); ++round)
        {
            const int before = loadedRows();
            if (before >= query->total())
                break;
            const auto scrolledAndLoaded = [&] {
                bar->setValue(bar->maximum());
                return loadedRows() > before && !query->isLoadingMore();
            };
            QTRY_VERIFY(scrolledAndLoaded());
        }
        const auto scrolledAndBuilt = [&] {
            bar->setValue(bar->maximum());
            return _tab->listView()->pagedModel()->wasShown(loadedRows() - 1);
        };
        QTRY_VERIFY(scrolledAndBuilt());
    }

    QString statusOf(int row) const
    {
        return _tab->listView()->model()->index(row, 0).data(JobListModel::statusTextRole).toString();
    }

    // A new account whose jobs are all due now: each is sent within the next 45 seconds of the
    // simulator's clock.
    void addDueJobs(const QString& key, int count)
    {
        _ui.simulator.addAccount(key, u"Kanzlei Lang"_s);
        for (int number = 1; number <= count; ++number)
            _ui.simulator.addJob(key, u"Eilfax %1"_s.arg(number), _ui.simulator.now(), {u"0891234567"_s});
    }

    static QByteArray jobJson(const QString& id, const QString& status, const QString& timeToSend)
    {
        const QString statusMember = status.isEmpty() ? QString() : u"\"status\":\"%1\","_s.arg(status);
        return u"{\"options\":{\"title\":\"Job %1\",\"timeToSend\":\"%2\"},\"id\":\"%1\",%3"
               u"\"info\":{\"templateIsAvailable\":false,\"previewIsAvailable\":false}}"_s
                   .arg(id, timeToSend, statusMember)
                   .toUtf8();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_ui.start());
        const QDateTime later = _ui.simulator.now().addDays(2);
        _ui.simulator.addAccount(manyKey, u"Kanzlei Berger"_s);
        for (int number = 1; number <= manyJobs; ++number)
            _ui.simulator.addJob(manyKey, u"Rundschreiben %1"_s.arg(number), later, {u"0891234567"_s});
        _ui.simulator.addAccount(fewKey, u"Zweitkonto"_s);
        for (const QString& title : {u"Angebot Meier"_s, u"Rechnung 2026-17"_s, u"Mahnung Schulz"_s})
            _ui.simulator.addJob(fewKey, title, later, {u"0891234567"_s});
        _ui.simulator.addAccount(emptyKey, u"Leeres Konto"_s);
        _ui.simulator.addAccount(inactiveKey, u"Inaktiv"_s, VezOreSimulator::AccountState::inactive);
        _ui.simulator.addAccount(lockedKey, u"Gesperrt"_s, VezOreSimulator::AccountState::customerLocked);
    }

    void init() { _ui.reset(); }

    void cleanup()
    {
        Log::setLogLevel(LogLevel::warning);
        _tab = nullptr;
        _host.reset();
        QTest::qWait(20);
    }

    // The first page is asked for newest first, without a title filter while the field is empty; an empty
    // answer reads by the filter of that request.
    void emptyTexts_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("text");
        QTest::newRow("no jobs") << emptyKey << QString() << u"Keine Aufträge vorhanden"_s;
        QTest::newRow("nothing matches") << fewKey << u"Storno"_s
                                         << u"Es sind keine Aufträge zu Ihrer Filtereinstellung vorhanden"_s;
        QTest::newRow("search cleared again") << emptyKey << u"x"_s << u"Keine Aufträge vorhanden"_s;
    }

    void emptyTexts()
    {
        QFETCH(QString, key);
        QFETCH(QString, search);
        QFETCH(QString, text);
        showTab(key);
        QTRY_VERIFY(_tab->query()->firstPage() != PagedQueryBase::FirstPage::pending);
        const QUrlQuery first = jobRequests().value(0);
        QVERIFY(!first.hasQueryItem(u"filterTitle"_s));
        QCOMPARE(first.queryItemValue(u"filterSameAccount"_s), u"true"_s);
        QCOMPARE(first.queryItemValue(u"sortField"_s), u"createTime"_s);
        QCOMPARE(first.queryItemValue(u"sortOrder"_s), u"desc"_s);
        if (!search.isEmpty())
        {
            QTest::keyClicks(find<QLineEdit>(u"searchField"_s), search);
            // Every keystroke starts over at once.
            QTRY_COMPARE(jobRequests().size(), 1 + search.size());
            // Each on its own connection: they may arrive in any order.
            QStringList titles;
            for (const QUrlQuery& request : jobRequests())
                titles << request.queryItemValue(u"filterTitle"_s);
            QVERIFY2(titles.contains(search), qPrintable(titles.join(u'|')));
            if (key == emptyKey)
                find<QLineEdit>(u"searchField"_s)->clear();
        }
        QTRY_VERIFY(shows(u"emptyText"_s));
        QCOMPARE(find<QLabel>(u"emptyText"_s)->text(), text);
        QVERIFY(!listShown());
        QVERIFY(TestSupport::labelsWithGuessedFormat(_tab).isEmpty());
    }

    // Twenty a page; a further page when the next-to-last loaded job is built and more are there: with 45
    // jobs at offsets 20 and 40, then never again. A progress card stands at the end while a page loads.
    void pagesFollowTheScrolling()
    {
        Log::setLogLevel(LogLevel::debug);
        QString output = TestSupport::captureStdout([&] {
            showTab(manyKey);
            QTRY_VERIFY(listShown());
            // The view notes its rows once it has laid them out; scrolling before that would skip them.
            QTRY_VERIFY(_tab->listView()->pagedModel()->wasShown(0));
            QCOMPARE(loadedRows(), 20);
            QCOMPARE(requestedOffsets(), QStringList{u"0"_s});
            QVERIFY(!_tab->query()->isLoadingMore());

            _ui.simulator.injectFault("GET", u"jobs"_s, {.delayMs = 300});
            scrollTo(_tab->listView()->verticalScrollBar()->maximum());
            QTRY_VERIFY(_tab->query()->isLoadingMore());
            QTRY_VERIFY(_tab->listView()->findChild<QWidget*>(u"loadingMoreCard"_s));
            QTRY_COMPARE(loadedRows(), 40);
            QTRY_VERIFY(!_tab->listView()->findChild<QWidget*>(u"loadingMoreCard"_s));
            scrollToEnd();
        });
        if (QTest::currentTestFailed())
            std::fputs(qPrintable(output), stderr);
        QCOMPARE(loadedRows(), manyJobs);
        QCOMPARE(requestedOffsets(), (QStringList{u"0"_s, u"20"_s, u"40"_s}));
        QCOMPARE(_tab->query()->total(), manyJobs);
        QVERIFY2(output.contains(u"hasMore 20 < 45 true"_s), qPrintable(output));
        QVERIFY(output.contains(u"hasMore 40 < 45 true"_s));
        QVERIFY(output.contains(u"hasMore 45 < 45 false"_s));
        QVERIFY(output.contains(u"building Rundschreiben 45"_s));
        // Built when shown, not all at once: each job once, and the first ones before any scrolling.
        QCOMPARE(output.count(u"building Rundschreiben 1\n"_s), 1);
    }

    // A failed further page leaves the loaded jobs and puts a retry line in place of the progress card.
    void failedFurtherPageOffersRetry()
    {
        TestSupport::UiFixture::expectCritical(u"_logFailure: VezOreException"_s);
        QString output = TestSupport::captureStdout([&] {
            showTab(manyKey);
            QTRY_VERIFY(listShown());
            _ui.simulator.injectFault("GET", u"jobs"_s, {.status = 500});
            scrollTo(_tab->listView()->verticalScrollBar()->maximum());
            QTRY_VERIFY(_tab->listView()->findChild<QWidget*>(u"loadingMoreFailed"_s));
        });
        QVERIFY2(output.contains(u"[CRIT]"_s), qPrintable(output));
        QCOMPARE(loadedRows(), 20);
        QCOMPARE(_tab->listView()->findChild<QLabel*>(u"loadingMoreFailedText"_s)->text(),
                 u"Weitere Aufträge konnten nicht geladen werden."_s);
        // Every answer taken in: a repetition, which must not come by itself, would have gone out.
        _ui.waitForAnswers();
        QCOMPARE(requestedOffsets(), (QStringList{u"0"_s, u"20"_s}));
        QTest::mouseClick(_tab->listView()->findChild<QPushButton*>(u"loadingMoreRetry"_s), Qt::LeftButton);
        QTRY_COMPARE(loadedRows(), 40);
        QVERIFY(!_tab->listView()->findChild<QWidget*>(u"loadingMoreFailed"_s));
        QCOMPARE(requestedOffsets(), (QStringList{u"0"_s, u"20"_s, u"20"_s}));
    }

    // A further page that brings nothing although the total promised more is not asked for again and
    // again: the next-to-last job was built already.
    void emptyFurtherPageAskedOnce()
    {
        showTab(manyKey);
        QTRY_VERIFY(listShown());
        _ui.simulator.injectFault("GET", u"jobs"_s, {.body = QByteArray("{\"data\":[],\"total\":45}"), .times = 0});
        scrollTo(_tab->listView()->verticalScrollBar()->maximum());
        QTRY_COMPARE(jobRequests().size(), 2);
        QTRY_VERIFY(!_tab->query()->isLoadingMore());
        scrollTo(0);
        scrollTo(_tab->listView()->verticalScrollBar()->maximum());
        // Every answer taken in: a repetition, which must not come, would have gone out.
        _ui.waitForAnswers();
        QCOMPARE(jobRequests().size(), 2);
        QCOMPARE(loadedRows(), 20);
        QVERIFY(!_tab->listView()->findChild<QWidget*>(u"loadingMoreCard"_s));
    }

    // The answer to a request that a later start-over replaced never reaches the list, even arriving last.
    void staleAnswerStaysOut()
    {
        _ui.simulator.injectFault("GET", u"jobs"_s, {.delayMs = 400});
        showTab(fewKey);
        QTRY_COMPARE(jobRequests().size(), 1);
        QTest::keyClicks(find<QLineEdit>(u"searchField"_s), u"Rechnung"_s);
        QTRY_VERIFY(listShown());
        QCOMPARE(loadedRows(), 1);
        // The unfiltered answer arrives meanwhile and must change nothing.
        _ui.waitForAnswers();
        QCOMPARE(loadedRows(), 1);
        QCOMPARE(_tab->query()->total(), 1);
        QCOMPARE(_tab->query()->items().first()->options.title, u"Rechnung 2026-17"_s);
    }

    // The search field's clear button: shown only while there is text; it empties the field and the list
    // starts over without the filter.
    void clearingTheSearch()
    {
        showTab(fewKey);
        QTRY_COMPARE(jobRequests().size(), 1);
        auto* field = find<QLineEdit>(u"searchField"_s);
        auto* clear = field->findChild<QAction*>(u"clearSearch"_s);
        QVERIFY(clear);
        QCOMPARE(clear->text(), u"Suche leeren"_s);
        QVERIFY(!clear->isVisible());
        QTest::keyClicks(field, u"Rechnung"_s);
        QVERIFY(clear->isVisible());
        QTRY_COMPARE(jobRequests().size(), 1 + 8);
        QTRY_COMPARE(loadedRows(), 1);
        clear->trigger();
        QCOMPARE(field->text(), QString());
        QVERIFY(!clear->isVisible());
        QTRY_COMPARE(jobRequests().size(), 1 + 8 + 1);
        QVERIFY(!jobRequests().last().hasQueryItem(u"filterTitle"_s));
        QTRY_VERIFY(loadedRows() > 1);
    }

    // The account field is there with two accounts or more; when the selected account is removed, the
    // tab turns to the first account and starts over.
    void removedAccountFallsBackToFirst()
    {
        const ApiAccountPtr first = ApiAccount::create(u"Kanzlei Berger"_s, manyKey);
        const ApiAccountPtr second = ApiAccount::create(u"Zweitkonto"_s, fewKey);
        showTab({first, second});
        QTRY_VERIFY(listShown());
        auto* field = find<QComboBox>(u"accountField"_s);
        QVERIFY(field->isVisible());
        QCOMPARE(field->count(), 2);
        QCOMPARE(field->itemText(1), u"Zweitkonto"_s);
        QCOMPARE(field->currentIndex(), 0);
        QCOMPARE(jobRequests().size(), 1);
        QCOMPARE(jobRequests().last().queryItemValue(u"key"_s), manyKey);

        field->setCurrentIndex(1);
        Q_EMIT field->activated(1);
        QTRY_COMPARE(loadedRows(), 3);
        QCOMPARE(jobRequests().last().queryItemValue(u"key"_s), fewKey);

        // Another account coming in changes nothing.
        TestSupport::awaitTask(_ui.config->addApiAccount(ApiAccount::create(u"Drittes"_s, emptyKey)));
        QCOMPARE(jobRequests().size(), 2);
        QCOMPARE(field->currentIndex(), 1);

        const ApiAccountPtr selected = _ui.config->apiAccounts().at(1);
        QCOMPARE(selected->apiKey(), fewKey);
        TestSupport::awaitTask(_ui.config->removeApiAccount(selected));
        QTRY_COMPARE(jobRequests().size(), 3);
        QCOMPARE(jobRequests().last().queryItemValue(u"key"_s), manyKey);
        QCOMPARE(field->currentIndex(), 0);
        QCOMPARE(field->count(), 2);
        QTRY_COMPARE(loadedRows(), 20);

        // With one account left, no field.
        TestSupport::awaitTask(_ui.config->removeApiAccount(_ui.config->apiAccounts().at(1)));
        QVERIFY(!field->isVisible());
        QCOMPARE(jobRequests().size(), 3);
    }

    // After a submission the tab lists the jobs of the account the job went out with and shows the success
    // line, whether it was set up before or takes the account over when it is.
    void pendingAccountTakenOver_data()
    {
        QTest::addColumn<bool>("setUpBefore");
        QTest::newRow("tab already set up") << true;
        QTest::newRow("tab set up afterwards") << false;
    }

    void pendingAccountTakenOver()
    {
        QFETCH(bool, setUpBefore);
        const ApiAccountPtr first = ApiAccount::create(u"Kanzlei Berger"_s, manyKey);
        const ApiAccountPtr second = ApiAccount::create(u"Zweitkonto"_s, fewKey);
        _ui.storeAccounts({first, second});
        TestSupport::awaitTask(_ui.config->load());
        const ApiAccountPtr sentWith = _ui.config->apiAccounts().at(1);
        if (setUpBefore)
        {
            showLoadedTab();
            QTRY_VERIFY(listShown());
        }
        _ui.overview.setPendingOverviewAccount(sentWith);
        _ui.overview.setShowJobCreated(true);
        if (!setUpBefore)
            showLoadedTab();

        QTRY_COMPARE(loadedRows(), 3);
        QCOMPARE(_tab->selectedAccount(), sentWith);
        QVERIFY(!_ui.overview.pendingOverviewAccount());
        QCOMPARE(jobRequests().last().queryItemValue(u"key"_s), fewKey);
        QCOMPARE(jobRequests().size(), setUpBefore ? 2 : 1);
        QCOMPARE(find<QComboBox>(u"accountField"_s)->currentText(), u"Zweitkonto"_s);

        QVERIFY(shows(u"jobCreatedLine"_s));
        QCOMPARE(find<QLabel>(u"jobCreatedLine"_s)->text(), u"Ihr Faxauftrag wurde erfolgreich eingeplant."_s);
        QTest::mouseClick(find(u"jobCreatedLine"_s), Qt::LeftButton);
        QVERIFY(!_ui.overview.showJobCreated());
        QVERIFY(!shows(u"jobCreatedLine"_s));
        QCOMPARE(jobRequests().size(), setUpBefore ? 2 : 1);
    }

    // Every state has its label and colour; a record without state counts as finished.
    void statusLabels_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("colour");
        QTest::newRow("scheduling") << u"scheduling"_s << u"wird eingeplant"_s << int(StatusColour::normal);
        QTest::newRow("scheduled") << u"scheduled"_s << u"eingeplant"_s << int(StatusColour::normal);
        QTest::newRow("processing") << u"processing"_s << u"in Aussendung"_s << int(StatusColour::blue);
        QTest::newRow("halted") << u"halted"_s << u"angehalten"_s << int(StatusColour::red);
        QTest::newRow("locked") << u"locked"_s << u"gesperrt"_s << int(StatusColour::red);
        QTest::newRow("finished") << u"finished"_s << u"abgeschlossen"_s << int(StatusColour::green);
        QTest::newRow("error") << u"error"_s << u"fehlerhaft"_s << int(StatusColour::red);
        QTest::newRow("canceled") << u"canceled"_s << u"abgebrochen"_s << int(StatusColour::red);
        QTest::newRow("no status") << QString() << u"abgeschlossen"_s << int(StatusColour::green);
    }

    void statusLabels()
    {
        QFETCH(QString, status);
        QFETCH(QString, label);
        QFETCH(int, colour);
        const QByteArray body =
            "{\"data\":[" + jobJson(u"240077"_s, status, u"2026-03-05T14:07:00Z"_s) + "],\"total\":1}";
        _ui.simulator.injectFault("GET", u"jobs"_s, {.body = body});
        showTab(fewKey);
        QTRY_VERIFY(listShown());
        const QModelIndex row = _tab->listView()->model()->index(0, 0);
        QCOMPARE(row.data(Qt::DisplayRole).toString(), u"Job 240077"_s);
        QCOMPARE(row.data(JobListModel::statusTextRole).toString(), label);
        QCOMPARE(row.data(JobListModel::statusColourRole).toInt(), colour);
        const QDateTime sent(QDate(2026, 3, 5), QTime(14, 7), Qt::UTC);
        QCOMPARE(row.data(JobListModel::sendTimeRole).toString(), sent.toLocalTime().toString(u"dd.MM.yyyy HH:mm"_s));
        // A single job never asks for more.
        _ui.waitForAnswers();
        QCOMPARE(jobRequests().size(), 1);
    }

    // A refused account shows its failure text, any other failure the general one with the error; both
    // are logged, and the tab stays usable.
    void failureTexts_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("accountText");
        QTest::addColumn<QString>("detail");
        QTest::newRow("inactive") << inactiveKey << 0 << accountFailureText(812) << QString();
        QTest::newRow("customer locked") << lockedKey << 0 << accountFailureText(813) << QString();
        QTest::newRow("unknown key") << unknownKey << 0 << accountFailureText(820) << QString();
        QTest::newRow("service error") << fewKey << 500 << QString() << u"(VezOreException"_s;
    }

    void failureTexts()
    {
        QFETCH(QString, key);
        QFETCH(int, status);
        QFETCH(QString, accountText);
        QFETCH(QString, detail);
        if (status)
            _ui.simulator.injectFault("GET", u"jobs"_s, {.status = status});
        TestSupport::UiFixture::expectCritical(u"_logFailure: "_s);
        const QString output = TestSupport::captureStdout([&] {
            showTab(key);
            QTRY_VERIFY(_tab->query()->firstPage() == PagedQueryBase::FirstPage::failed);
        });
        QVERIFY2(output.contains(u"[CRIT]"_s), qPrintable(output));
        QCOMPARE(output.count(u"[CRIT]"_s), 1);
        QVERIFY(!listShown());
        QVERIFY(!shows(u"jobListProgress"_s));
        if (!accountText.isEmpty())
        {
            QVERIFY(shows(u"accountFailureText"_s));
            QCOMPARE(find<QLabel>(u"accountFailureText"_s)->text(), accountText);
            QVERIFY(!shows(u"failureTitle"_s));
            return;
        }
        QVERIFY(!shows(u"accountFailureText"_s));
        QVERIFY(shows(u"failureTitle"_s));
        QCOMPARE(find<QLabel>(u"failureTitle"_s)->text(), u"Fehler bei Abfrage der Aufträge"_s);
        const QString shown = find<QLabel>(u"failureDetail"_s)->text();
        QVERIFY2(shown.startsWith(detail) && shown.endsWith(u')'), qPrintable(shown));
        // Refresh starts over.
        QTest::mouseClick(find(u"refreshButton"_s), Qt::LeftButton);
        QTRY_COMPARE(loadedRows(), 3);
        QVERIFY(listShown());
        QVERIFY(!shows(u"failureTitle"_s));
    }

    // Asking again for listed jobs while the service cannot be reached keeps them, with a line above them
    // that names the failure and asks again; the next refresh that succeeds takes the line away. A new
    // search text is a new query whose results the listed jobs are not: its failure shows instead of them.
    void refreshFailureKeepsTheJobs_data()
    {
        QTest::addColumn<QString>("trigger");
        QTest::newRow("Aktualisieren") << u"refreshButton"_s;
        QTest::newRow("Erneut versuchen") << u"listRefreshRetryButton"_s;
        QTest::newRow("search") << QString();
    }
    void refreshFailureKeepsTheJobs()
    {
        QFETCH(QString, trigger);
        TestSupport::UiFixture::expectCritical(u"_logFailure: ConnectionException"_s);
        showTab(fewKey);
        QTRY_COMPARE(loadedRows(), 3);
        QVERIFY(!shows(u"listRefreshFailedLine"_s));
        _ui.pointAtClosedPort();
        if (trigger.isEmpty())
        {
            QTest::keyClicks(find<QLineEdit>(u"searchField"_s), u"M"_s);
            QTRY_VERIFY(_tab->query()->firstPage() == PagedQueryBase::FirstPage::failed);
            QVERIFY(!listShown());
            QVERIFY(shows(u"failureTitle"_s));
            QVERIFY(!shows(u"listRefreshFailedLine"_s));
            return;
        }
        QTest::mouseClick(find(u"refreshButton"_s), Qt::LeftButton);
        QTRY_VERIFY(shows(u"listRefreshFailedLine"_s));
        const QString line = find<QLabel>(u"listRefreshFailedText"_s)->text();
        QVERIFY2(line.startsWith(u"Aktualisierung fehlgeschlagen ("_s) && line.endsWith(u')') &&
                     line.contains(_tab->query()->failureText()) && !_tab->query()->failureText().isEmpty(),
                 qPrintable(line));
        QCOMPARE(find<QLabel>(u"listRefreshFailedText"_s)->textFormat(), Qt::PlainText);
        QCOMPARE(loadedRows(), 3);
        QVERIFY(listShown());
        QVERIFY(!shows(u"failureTitle"_s));
        QVERIFY(!shows(u"refreshProgress"_s));
        auto* retry = find<QPushButton>(u"listRefreshRetryButton"_s);
        QVERIFY(retry->isVisible());
        QCOMPARE(retry->text(), u"Erneut versuchen"_s);
        QCOMPARE(retry->accessibleName(), u"Erneut versuchen"_s);

        _ui.pointAtSimulator();
        const int asked = int(jobRequests().size());
        QTest::mouseClick(find(trigger), Qt::LeftButton);
        QTRY_VERIFY(!_tab->query()->isRefreshing());
        QVERIFY(!_tab->query()->refreshFailed());
        QVERIFY(!shows(u"listRefreshFailedLine"_s));
        QCOMPARE(jobRequests().size(), asked + 1);
        QCOMPARE(loadedRows(), 3);
        QVERIFY(listShown());
    }

    // Jobs in view that the service may still move on are read again every 30 seconds while the tab is
    // shown in the active window: the page from the first job in view, written into the listed jobs
    // without a progress indicator, with the scroll position and the focus where they were. When every
    // job in view is final nothing is asked.
    void shownJobsFollowTheService()
    {
        const QString key = u"F0lg3nd3Jobs00000000000000000000"_s;
        addDueJobs(key, 25);
        showTab(key);
        QTRY_VERIFY(listShown());
        _host->activateWindow();
        QTRY_VERIFY(QApplication::activeWindow() == _host.get());
        PeriodicReread* reread = _tab->statusReread();
        QCOMPARE(reread->interval(), std::chrono::milliseconds(30000));
        QVERIFY(reread->isActive());
        QCOMPARE(statusOf(0), u"wird eingeplant"_s);

        // 45 seconds later the service has sent every job.
        _ui.simulator.advance(45);
        scrollTo(150);
        QScrollBar* bar = _tab->listView()->verticalScrollBar();
        QCOMPARE(bar->value(), 150);
        auto* search = find<QLineEdit>(u"searchField"_s);
        search->setFocus();
        QTRY_VERIFY(QApplication::focusWidget() == search);
        const auto inView = _tab->listView()->itemRowsInView();
        QVERIFY(inView && inView->first > 0);
        const int asked = int(jobRequests().size());
        reread->tick();
        QVERIFY(reread->isReading());
        QVERIFY(!shows(u"jobListProgress"_s));
        QVERIFY(!shows(u"refreshProgress"_s));
        QTRY_VERIFY(!reread->isReading());
        QCOMPARE(jobRequests().size(), asked + 1);
        QCOMPARE(jobRequests().last().queryItemValue(u"objectOffset"_s), QString::number(inView->first));
        for (int row = inView->first; row <= inView->second; ++row)
            QCOMPARE(statusOf(row), u"abgeschlossen"_s);
        QCOMPARE(bar->value(), 150);
        QVERIFY(QApplication::focusWidget() == search);
        QVERIFY(listShown());

        // Back at the top the jobs above are still waiting: the first page, as the list asks for it.
        scrollTo(0);
        QCOMPARE(statusOf(0), u"wird eingeplant"_s);
        reread->tick();
        QVERIFY(reread->isReading());
        QTRY_VERIFY(!reread->isReading());
        QCOMPARE(jobRequests().size(), asked + 2);
        QCOMPARE(jobRequests().last(), jobRequests().first());
        QCOMPARE(statusOf(0), u"abgeschlossen"_s);

        // Every job in view is final: the next intervals ask nothing.
        reread->tick();
        QVERIFY(!reread->isReading());
        QCOMPARE(jobRequests().size(), asked + 2);
    }

    // Nothing is read while the tab is hidden or its window is in the background; a failed read leaves
    // the list as it was, without a word, and the next interval tries again.
    void rereadOnlyInViewAndQuietOnFailure()
    {
        const QString key = u"Sch31t3rnd3Jobs00000000000000000"_s;
        addDueJobs(key, 3);
        showTab(key);
        QTRY_VERIFY(listShown());
        _host->activateWindow();
        QTRY_VERIFY(QApplication::activeWindow() == _host.get());
        PeriodicReread* reread = _tab->statusReread();
        _ui.simulator.advance(45);

        QWidget other;
        other.resize(200, 100);
        other.show();
        other.activateWindow();
        QTRY_VERIFY(QApplication::activeWindow() == &other);
        reread->tick();
        QVERIFY(!reread->isReading());
        other.close();
        _host->activateWindow();
        QTRY_VERIFY(QApplication::activeWindow() == _host.get());
        _tab->hide();
        reread->tick();
        QVERIFY(!reread->isReading());
        _tab->show();
        QCOMPARE(jobRequests().size(), 1);

        _ui.simulator.injectFault("GET", u"jobs"_s, {.status = 500});
        reread->tick();
        QVERIFY(reread->isReading());
        QTRY_VERIFY(!reread->isReading());
        QCOMPARE(jobRequests().size(), 2);
        QCOMPARE(statusOf(0), u"wird eingeplant"_s);
        QVERIFY(listShown());
        QVERIFY(!shows(u"listRefreshFailedLine"_s));
        QVERIFY(!shows(u"failureTitle"_s));

        reread->tick();
        QTRY_VERIFY(!reread->isReading());
        QCOMPARE(jobRequests().size(), 3);
        for (int row = 0; row < 3; ++row)
            QCOMPARE(statusOf(row), u"abgeschlossen"_s);
    }

    // The round button appears from 150 pixels down, takes the list back to the top over half a second
    // and goes again; starting over hides it as well.
    void upButtonFrom150Pixels()
    {
        showTab(manyKey);
        QTRY_VERIFY(listShown());
        auto* up = _tab->listView()->upButton();
        QCOMPARE(up->accessibleName(), u"Nach oben"_s);
        scrollTo(149);
        QVERIFY(!up->isVisible());
        scrollTo(150);
        QVERIFY(up->isVisible());
        scrollTo(149);
        QVERIFY(!up->isVisible());

        scrollTo(600);
        QTest::mouseClick(up, Qt::LeftButton);
        // Not at once: over half a second, faster at first (ease-out sine).
        QCOMPARE(_tab->listView()->verticalScrollBar()->value(), 600);
        auto* scroll = _tab->listView()->findChild<QPropertyAnimation*>();
        QVERIFY(scroll);
        QCOMPARE(scroll->state(), QAbstractAnimation::Running);
        QCOMPARE(scroll->duration(), 500);
        QCOMPARE(scroll->easingCurve().type(), QEasingCurve::OutSine);
        QCOMPARE(scroll->endValue().toInt(), 0);
        QTRY_COMPARE(_tab->listView()->verticalScrollBar()->value(), 0);
        QVERIFY(!up->isVisible());

        scrollTo(400);
        QVERIFY(up->isVisible());
        QTest::keyClicks(find<QLineEdit>(u"searchField"_s), u"R"_s);
        QVERIFY(!up->isVisible());
        QVERIFY(!_tab->listView()->isScrolledDown());
    }

    // Scrolled to the end, by the scroll bar or by the End key, the round button leaves the last row's
    // magnifier free: the list has room below its last row.
    void upButtonLeavesTheLastRowFree_data()
    {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("scroll bar at its end") << false;
        QTest::newRow("End key") << true;
    }
    void upButtonLeavesTheLastRowFree()
    {
        QFETCH(bool, byKey);
        showTab(manyKey);
        QTRY_VERIFY(listShown());
        scrollToEnd();
        JobListView* list = _tab->listView();
        QScrollBar* bar = list->verticalScrollBar();
        if (byKey)
        {
            scrollTo(0);
            list->setFocus();
            QTest::keyClick(list, Qt::Key_End);
            QCOMPARE(list->currentIndex().row(), manyJobs - 1);
        }
        else
        {
            bar->setValue(bar->maximum());
        }
        QCOMPARE(loadedRows(), manyJobs);
        QToolButton* up = list->upButton();
        QVERIFY(up->isVisible());
        const QRect row = list->visualRect(list->model()->index(manyJobs - 1, 0));
        const QRect icon = JobItemDelegate::detailsIconRect(row).toAlignedRect();
        QVERIFY(list->viewport()->rect().contains(icon));
        const QRect iconInList = icon.translated(list->viewport()->mapTo(list, QPoint(0, 0)));
        QVERIFY2(!up->geometry().intersects(iconInList),
                 qPrintable(u"button %1,%2 %3x%4, magnifier %5,%6 %7x%8"_s.arg(up->x())
                                .arg(up->y())
                                .arg(up->width())
                                .arg(up->height())
                                .arg(iconInList.x())
                                .arg(iconInList.y())
                                .arg(iconInList.width())
                                .arg(iconInList.height())));
        // Nor the row's card.
        QVERIFY(!up->geometry().intersects(row.translated(list->viewport()->mapTo(list, QPoint(0, 0)))));
    }

    // Refresh and the details of a job both clear the notices; refresh asks again, closing the details
    // does not. The introduction's link opens the help site.
    void noticesAndTheirEnd()
    {
        _ui.overview.setShowJobCreated(true);
        _ui.overview.setShowIntroduction(true);
        showTab(fewKey);
        QTRY_VERIFY(listShown());
        QVERIFY(shows(u"jobCreatedLine"_s));
        QVERIFY(shows(u"introduction"_s));
        QCOMPARE(
            find<QLabel>(u"introductionSteps"_s)->text(),
            u"1. Fax-Dokument öffnen\n2. Tessaro Brevimo als Drucker auswählen und den Druckauftrag starten\n3. Im "
            u"Druckdialog die Eingabefelder \"Titel\", \"Versandzeitpunkt\" und \"Empfängernummer\" ausfüllen\n4. "
            u"Auftrag einplanen"_s);
        Q_EMIT find<QLabel>(u"introductionHelp"_s)->linkActivated(u"help"_s);
        QCOMPARE(_ui.openedUrls, QList<QUrl>{QUrl(BuildSettings::helpUrl())});
        QVERIFY(TestSupport::labelsWithGuessedFormat(_tab).isEmpty());

        // A tap on a job: the details open (and close), the notices go, nothing is asked again.
        const QRect first = _tab->listView()->visualRect(_tab->listView()->model()->index(0, 0));
        QTest::mouseClick(_tab->listView()->viewport(), Qt::LeftButton, {}, first.center());
        QTRY_VERIFY(TestSupport::topmost(u"jobDetailsDialog"_s));
        QVERIFY(_ui.overview.showJobCreated());
        TestSupport::topmost(u"jobDetailsDialog"_s)->findChild<QPushButton*>(u"closeButton"_s)->click();
        QTRY_VERIFY(!_ui.overview.showJobCreated());
        QVERIFY(!_ui.overview.showIntroduction());
        QVERIFY(!shows(u"jobCreatedLine"_s));
        QVERIFY(!shows(u"introduction"_s));
        QCOMPARE(jobRequests().size(), 1);

        _ui.overview.setShowJobCreated(true);
        _ui.overview.setShowIntroduction(true);
        QTest::mouseClick(find(u"refreshButton"_s), Qt::LeftButton);
        QVERIFY(!_ui.overview.showJobCreated());
        QVERIFY(!_ui.overview.showIntroduction());
        QVERIFY(!shows(u"introduction"_s));
        QTRY_COMPARE(jobRequests().size(), 2);
        QTRY_VERIFY(listShown());
    }

    // While "Versenden" is in front the tab asks for nothing; it starts when first shown and keeps its
    // state across tab switches.
    void noRequestUntilShown()
    {
        _ui.storeAccounts({ApiAccount::create(u"Kanzlei Berger"_s, fewKey)});
        TestSupport::awaitTask(_ui.config->load());
        _ui.input = std::make_unique<InputFileProvider>(QStringLiteral(BREVIMO_SAMPLE_PDF));
        _host = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(_host.get());
        auto* screen = new MainScreen(_ui.context(), _host.get());
        layout->addWidget(screen);
        TestSupport::UiFixture::showWindow(*_host);
        QCOMPARE(screen->tabs()->tabText(screen->tabs()->currentIndex()), u"Versenden"_s);
        _ui.waitForAnswers();
        QVERIFY(jobRequests().isEmpty());
        _tab = screen->findChild<JobOverviewTab*>();
        QVERIFY(_tab && !_tab->isSetUp());

        screen->tabs()->setCurrentIndex(1);
        QTRY_VERIFY(listShown());
        QCOMPARE(jobRequests().size(), 1);
        QTest::keyClicks(find<QLineEdit>(u"searchField"_s), u"M"_s);
        QTRY_COMPARE(loadedRows(), 2);
        screen->tabs()->setCurrentIndex(0);
        screen->tabs()->setCurrentIndex(1);
        _ui.waitForAnswers();
        QCOMPARE(jobRequests().size(), 2);
        QCOMPARE(find<QLineEdit>(u"searchField"_s)->text(), u"M"_s);
        QCOMPARE(loadedRows(), 2);
    }

    // Without a usable default account the tab shows only the hint.
    void hintWithoutAccount()
    {
        showTab(fewKey);
        QTRY_VERIFY(listShown());
        TestSupport::awaitTask(_ui.config->removeApiAccount(_ui.config->apiAccounts().first()));
        QVERIFY(shows(u"noAccountHint"_s));
        QCOMPARE(find<QLabel>(u"noAccountHint"_s)->text(),
                 u"Bitte konfiguieren Sie Ihr Brevimo-Konto unter \"Konfiguration\"!"_s);
        QVERIFY(!shows(u"searchField"_s));
        QCOMPARE(jobRequests().size(), 1);
    }
};

QTEST_MAIN(TestJobOverviewTab)
#include "tst_job_overview_tab.moc"
