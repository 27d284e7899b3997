/*
 * Drives UI tests against a local service simulator and turns trouble seen along the way into
 * failures of the running test. start() opens the simulator, publishes its address in an
 * environment variable and installs the log and message watchers; reset() restores the shared
 * state between tests. Each request the simulator reports is checked for repetition and against
 * the known operations. Coroutines given to run() are counted in a shared Tracking object, which
 * waitUntilAllEnded() polls.
 */
#include "ui_fixture.h"

#include "contacts/contact_store.h"
#include "platform/legacy_key_source.h"
#include "platform/sodium_secret_protection.h"
#include "platform/system_info.h"
#include "task_helpers.h"
#include "ui/async.h"
#include "ui/sent_job.h"
#include "updates/update_download.h"
#include "utils/clock.h"
#include "utils/exception.h"
#include "utils/log.h"
#include "widgets/kit/button_keys.h"

#include <QCoreApplication>
#include <QFile>
#include <QMutex>
#include <QRegularExpression>
#include <QThread>

#include <QTcpServer>
#include <QTest>
#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace TestSupport {

namespace {
// The critical log lines the running test announced, with the test (function and row) they belong to.
QMutex expectedMutex;
// The texts count only while this test runs, so nothing has to clear them when it ends.
QString expectedFor;
QStringList expectedTexts;
// Set by watch(). While it is null, messages are judged but not passed on.
QtMessageHandler earlierHandler = nullptr;

// Joins function and data row, as in "forms(new account)", or "senderDetails()" without a row.
// Outside a test function the result is empty.
QString runningTest()
{
    const char* function = QTest::currentTestFunction();
    const char* row = QTest::currentDataTag();
    return function ? QString::fromUtf8(function) + u'(' + QString::fromUtf8(row ? row : "") + u')' : QString();
}

// Fails the running test; on the test's thread, where QTest keeps its results.
void failRunningTest(const QString& text)
{
    // Captures the text by value, since a queued call runs after this function has returned.
    // Whether a test is running is asked at that later moment too.
    const auto fail = [text] {
        if (QTest::currentTestFunction())
            QTest::qFail(qPrintable(text), __FILE__, __LINE__);
        else
            std::fprintf(stderr, "%s\n", qPrintable(text));
    };
    if (QThread::currentThread() == QCoreApplication::instance()->thread())
        fail();
    else
        QMetaObject::invokeMethod(QCoreApplication::instance(), fail, Qt::QueuedConnection);
}

void watchLog(LogLevel level, const QString& line)
{
    if (level != LogLevel::critical)
        return;
    {
        // The lock covers the comparison only and is released before a failure is reported.
        const QMutexLocker locker(&expectedMutex);
        // A text is not used up by a match, so one announcement covers several lines. An announced
        // text that never turns up is not reported.
        if (expectedFor == runningTest() && std::any_of(expectedTexts.begin(), expectedTexts.end(),
                                                        [&line](const QString& text) { return line.contains(text); }))
            return;
    }
    failRunningTest(u"Unexpected critical log line: "_s + line);
}

// Warnings of Qt that say nothing about the program: features the offscreen platform does not have, and
// a note that Qt's network layer writes when a reply that failed is aborted.
bool harmless(const QString& message)
{
    // Anchored at both ends: a known message with anything added still fails the test.
    static const QRegularExpression known(
        u"^(This plugin does not support (propagateSizeHints\\(\\)|raise\\(\\)|grabbing the keyboard)"
        "|QNetworkReplyImplPrivate::error: Internal problem, this method must only be called once\\.)$"_s);
    return known.match(message).hasMatch();
}

void watchMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Passed on before the message is judged, so the earlier handler also gets the harmless ones.
    if (earlierHandler)
        earlierHandler(type, context, message);
    if (type == QtWarningMsg && !harmless(message))
        failRunningTest(u"Unexpected warning of Qt: "_s + message);
}
} // namespace

void UiFixture::watch()
{
    Log::setObserver(watchLog);
    // After QTest's own handler, which logs each message: ours passes them on to it.
    const QtMessageHandler previous = qInstallMessageHandler(watchMessages);
    // On a repeated call the previous handler is watchMessages() itself; keeping that would make
    // it call itself without end.
    if (previous != watchMessages)
        earlierHandler = previous;
}

void UiFixture::expectCritical(const QString& text)
{
    const QMutexLocker locker(&expectedMutex);
    const QString test = runningTest();
    // The first call in another test or row drops the old texts; further calls in the same one add
    // to the list.
    if (expectedFor != test)
        expectedTexts.clear();
    expectedFor = test;
    expectedTexts.append(text);
}

UiFixture::UiFixture()
    : input(std::make_unique<InputFileProvider>(std::nullopt)), _tracking(std::make_shared<Tracking>())
{
    config = freshConfig();
    // This sender lives as long as the fixture: reset() gives it a new clock but does not replace
    // it.
    sender = std::make_unique<JobSender>(SendJournal::pathBeside(settingsPath()));
    // The context is built anew for each accepted job, because reset() replaces the configuration
    // and the input it points to.
    QObject::connect(sender.get(), &JobSender::accepted, sender.get(),
                     [this](const JournalEntry&, const ApiAccountPtr& account) { takeUpSentJob(context(), account); });
    // The program's keyboard rules, as the app root installs them at start.
    ButtonKeys::install();
    // Both checks read the newest entry of the simulator's record, so a request has to be recorded
    // before this signal comes.
    QObject::connect(&simulator, &VezOreSimulator::requestReceived, &simulator, [this] {
        _checkRepeats();
        const QString outside = outsideTheInterface(simulator.lastRequest());
        if (!outside.isEmpty())
            QTest::qFail(qPrintable(outside), __FILE__, __LINE__);
    });
}

QString UiFixture::outsideTheInterface(const VezOreSimulator::RecordedRequest& request)
{
    // The operations of the service's interface, as method and path below its base address; "#" stands
    // for one path segment (a job's id). What lies outside the base address (an update installer that the
    // version check names) is no operation of the service.
    static const QRegularExpression operations(
        u"^(GET jobs|POST jobs|PUT jobs/#|GET jobs/#/preview|GET jobs/#/recipients|GET addresses|GET validation"
        "|GET service/checkVersion)$"_s);
    // Ends in a slash, so that cutting it off leaves "jobs" and not "/jobs".
    static const QByteArray base = "/v3.0/rest/";
    if (!request.path.startsWith(base))
        return {};
    QStringList segments = QString::fromUtf8(request.path.mid(base.size())).split(u'/');
    // "GET /v3.0/rest/jobs/17/preview" becomes "GET jobs/#/preview" and matches. "DELETE" on
    // jobs/17 becomes "DELETE jobs/#", which is not listed and is reported.
    if (segments.size() >= 2 && segments.first() == u"jobs")
        segments[1] = u"#"_s;
    const QString operation = QString::fromLatin1(request.method) + u' ' + segments.join(u'/');
    if (operations.match(operation).hasMatch())
        return {};
    return u"A request outside the service's interface: "_s + QString::fromLatin1(request.method) + u' ' +
           QString::fromUtf8(request.path);
}

UiFixture::~UiFixture() = default;

QString UiFixture::repeatedRequest(const QList<VezOreSimulator::RecordedRequest>& requests)
{
    if (requests.isEmpty())
        return {};
    const VezOreSimulator::RecordedRequest& last = requests.constLast();
    int same = 0;
    // Starts at the last request itself, so the count is at least 1. Six equal requests 100 ms
    // apart give 6, which is above the limit of 5; other requests in between do not interrupt the
    // count.
    for (qsizetype i = requests.size() - 1; i >= 0; --i)
    {
        const VezOreSimulator::RecordedRequest& earlier = requests.at(i);
        // The list is in order of arrival, so the search can stop at the first request that is too
        // old. One exactly 1000 ms earlier no longer counts.
        if (last.receivedMs - earlier.receivedMs >= 1000)
            break;
        if (earlier.method == last.method && earlier.target == last.target && earlier.body == last.body)
            ++same;
    }
    if (same <= repeatLimit)
        return {};
    QString request = QString::fromLatin1(last.method) + u' ' + QString::fromUtf8(last.target);
    if (!last.body.isEmpty())
        request +=
            u" with the body "_s + QString::fromUtf8(last.body.left(200)) + (last.body.size() > 200 ? u"…"_s : u""_s);
    return request + u" arrived "_s + QString::number(same) + u" times within one second"_s;
}

QString UiFixture::_runningTest()
{
    return runningTest();
}

void UiFixture::allowRepeatedRequests()
{
    // Holds for this function and row and lapses by itself when another test runs; reset() does
    // not touch it.
    _repeatsAllowedIn = _runningTest();
}

void UiFixture::_checkRepeats()
{
    const QString test = _runningTest();
    if (test == _repeatsAllowedIn)
        return;
    const QString repeated = repeatedRequest(simulator.requests());
    if (repeated.isEmpty())
        return;
    // Emptied at the first repeat found in another test, so the same request can be reported again
    // there.
    if (test != _reportedIn)
    {
        _reportedIn = test;
        _reportedRepeats.clear();
    }
    // Once per request and test; the loop goes on meanwhile.
    const VezOreSimulator::RecordedRequest last = simulator.lastRequest();
    // Built from the request and not from the message in `repeated`: that one holds the count,
    // which changes as more requests arrive, and would not be recognised.
    const QString what = QString::fromLatin1(last.method + ' ' + last.target) + QString::fromUtf8(last.body);
    if (_reportedRepeats.contains(what))
        return;
    _reportedRepeats.append(what);
    QTest::qFail(qPrintable(u"The same request again and again: "_s + repeated), __FILE__, __LINE__);
}

void UiFixture::waitForAnswers()
{
    // A held answer counts as pending, so delays that a test injects have to stay below this
    // limit.
    QTRY_COMPARE_WITH_TIMEOUT(simulator.answersPending(), 0, 30000);
    // The last answer reaches the client through its network thread and a queued call or two.
    QTest::qWait(50);
}

bool UiFixture::start()
{
    // The simulator has to listen before its address is published below.
    if (!profile.isValid() || !simulator.listen())
        return false;
    pointAtSimulator();
    // The simulator hands out installers over plain http on this computer.
    UpdateDownload::allowLoopbackHttpInTests();
    watch();
    awaitTask(clients.init());
    return true;
}

// Contexts hold plain pointers to the configuration and the input replaced here, so the coroutines
// of the previous test must have ended before this is called.
void UiFixture::reset()
{
    watch();
    QFile::remove(settingsPath());
    // The own contacts start empty in every test.
    const QString contacts = ContactStore::pathBeside(settingsPath());
    // SQLite keeps "-wal" and "-shm" files beside a database; they go together with it, so nothing
    // of the old contacts stays behind.
    for (const QString& file : QStringList{contacts, contacts + u"-wal"_s, contacts + u"-shm"_s})
        QFile::remove(file);
    config = freshConfig();
    input = std::make_unique<InputFileProvider>(std::nullopt);
    overview.clear();
    draft.clear();
    // The sender outlives the test, and so would a clock that the test gave it.
    sender->setClock(std::make_shared<SystemClock>());
    exitCodes.clear();
    openedUrls.clear();
    openedFiles.clear();
    proposedSavePaths.clear();
    saveAnswer.clear();
    openAnswer.clear();
    startedInstallers.clear();
    startedVersions.clear();
    installerRefusal.reset();
    // Only the failures are cleared. A coroutine that still runs stays counted.
    _tracking->failures.clear();
    simulator.clearFaults();
    // This also restarts the repeat check, which counts in the same record.
    simulator.clearRequests();
    // The variable belongs to the whole process, so an address set by the last test would still
    // apply.
    pointAtSimulator();
}

void UiFixture::pointAtSimulator()
{
    qputenv("BREVIMO_API_URL", simulator.baseUrl().toString().toUtf8());
}

void UiFixture::pointAtClosedPort()
{
    // Listening lets the system pick a free port; once the server is closed, its number is one
    // where nobody answers.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    qputenv("BREVIMO_API_URL", "http://127.0.0.1:" + QByteArray::number(port) + "/v3.0/rest");
}

QString UiFixture::settingsPath() const
{
    return profile.filePath(u"brevimo.ini"_s);
}

// Each configuration made here uses the same settings file and key file, so one can read the keys
// another has stored.
std::unique_ptr<Config> UiFixture::freshConfig() const
{
    return std::make_unique<Config>(settingsPath(),
                                    std::make_shared<SodiumSecretProtection>(profile.filePath(u"key"_s)),
                                    std::make_shared<NoLegacyKeySource>());
}

void UiFixture::storeAccounts(const QList<ApiAccountPtr>& accounts)
{
    // Goes through a configuration of its own and leaves `config` untouched. It is loaded first,
    // so new accounts join those already stored.
    const std::unique_ptr<Config> store = freshConfig();
    awaitTask(store->load());
    for (const ApiAccountPtr& account : accounts)
        awaitTask(store->addApiAccount(account));
}

QStringList UiFixture::storedAccounts() const
{
    // Reads the file through a new object, so the result shows what was really stored and not what
    // `config` holds in memory.
    const std::unique_ptr<Config> store = freshConfig();
    awaitTask(store->load());
    QStringList accounts;
    for (const ApiAccountPtr& account : store->apiAccounts())
        accounts << account->name() + u'=' + account->apiKey();
    return accounts;
}

// The actions refer to this fixture and must not outlive it. They read the answers when called, so
// a test can still set saveAnswer after the dialog is open.
SystemActions UiFixture::systemActions()
{
    SystemActions actions;
    actions.exit = [this](int exitCode) { exitCodes.append(exitCode); };
    actions.openUrl = [this](const QUrl& address) { openedUrls.append(address); };
    actions.openFile = [this](const QString& path) { openedFiles.append(path); };
    actions.chooseSaveFile = [this](QWidget*, const QString&, const QString& proposedPath, const QString&) {
        proposedSavePaths.append(proposedPath);
        return saveAnswer;
    };
    actions.chooseOpenFile = [this](QWidget*, const QString&, const QString&) { return openAnswer; };
    actions.startInstaller = [this](const QString& path, const QString& version) {
        // Thrown before anything is recorded, so a refused installer appears in neither list and
        // the two lists keep matching entries.
        if (installerRefusal)
            throw Exception(*installerRefusal);
        startedInstallers.append(path);
        startedVersions.append(version);
    };
    actions.temporaryFolder = profile.path();
    return actions;
}

// Lends pointers to the fixture's own objects. A test that puts in another configuration or input
// has to do so before it takes the context.
AppContext UiFixture::context()
{
    AppContext app;
    app.config = config.get();
    app.inputFile = input.get();
    app.resultCodes = &resultCodes;
    app.clients = &clients;
    app.overview = &overview;
    app.draft = &draft;
    app.sender = sender.get();
    app.systemInfo = SystemInfo::createDefault();
    app.systemActions = systemActions();
    return app;
}

MyApp::Options UiFixture::appOptions(std::shared_ptr<LegacyKeySource> legacyKeys)
{
    MyApp::Options options;
    options.settingsPath = settingsPath();
    // The same key file as freshConfig() uses, so the program can read accounts that
    // storeAccounts() wrote.
    options.protection = std::make_shared<SodiumSecretProtection>(profile.filePath(u"key"_s));
    options.legacyKeys = std::move(legacyKeys);
    options.systemInfo = SystemInfo::createDefault();
    options.systemActions = systemActions();
    return options;
}

void UiFixture::showWindow(QWidget& window)
{
    watch();
    window.resize(MyApp::windowWidth, MyApp::windowHeight);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
}

namespace {
// Both parameters live in the coroutine's own frame. The shared Tracking therefore stays valid
// even when the fixture goes before the task ends.
QCoro::Task<void> counted(QCoro::Task<void> task, std::shared_ptr<UiFixture::Tracking> tracking)
{
    ++tracking->running;
    try
    {
        co_await std::move(task);
    }
    catch (...)
    {
        // Recorded before the count drops, so whoever waits for zero finds the failure. Catching
        // it here also makes sure that the count does drop.
        tracking->failures.append(errorText(std::current_exception()));
    }
    --tracking->running;
}
} // namespace

void UiFixture::run(QCoro::Task<void> task)
{
    runDetached(counted(std::move(task), _tracking));
}

bool UiFixture::waitUntilAllEnded(int timeoutMs)
{
    // The wait keeps the event loop turning, which suspended coroutines need to go on. On a
    // timeout it returns false and leaves the verdict to the caller.
    return QTest::qWaitFor([this] { return _tracking->running == 0; }, timeoutMs);
}

} // namespace TestSupport
