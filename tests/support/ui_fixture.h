#pragma once

#include "app/my_app.h"
#include "providers/api_account.h"
#include "providers/config.h"
#include "providers/input_file_provider.h"
#include "providers/result_code_provider.h"
#include "sending/job_sender.h"
#include "ui/app_context.h"
#include "ui/job_draft.h"
#include "ui/overview_values.h"
#include "vezOre/client_factory.h"
#include "vezore_simulator.h"

#include <QCoroTask>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <QWidget>

#include <memory>
#include <optional>

class LegacyKeySource;

namespace TestSupport {

// What a UI test works with: a temporary profile holding the account store, the service simulator the
// program's clients talk to, the shared state objects a screen reaches through its AppContext, system
// actions that are recorded instead of carried out, a window of the program's size, and the coroutines
// the test started, so that it can wait until all of them have ended.
//
// It also watches what the simulator receives: the same request (method, path with query, body) more than
// repeatLimit times within one second fails the running test at once, naming the request. A screen that
// asks again and again, with nobody acting, is a fault however it looks on screen.
class UiFixture
{
public:
    UiFixture();
    UiFixture(const UiFixture&) = delete;
    UiFixture& operator=(const UiFixture&) = delete;
    ~UiFixture();

    // Starts the simulator and points the program's clients at it; from initTestCase. From then on a
    // critical log line that the running test did not announce with expectCritical(), and a warning of Qt
    // that is not one of the known harmless ones (an offscreen platform's missing features, for example),
    // fail the running test.
    [[nodiscard]] bool start();
    // The running test (function and data row) brings about a critical log line holding `text` on
    // purpose (a failure it injects, which the screen logs).
    static void expectCritical(const QString& text);
    // Has the critical log lines and the warnings of Qt watched as start() says; start(), reset() and
    // showWindow() do it (after QTest has set up its own handling).
    static void watch();
    // Between two tests: an empty store with a fresh configuration (not loaded yet), no input document,
    // cleared overview values, no job draft, nothing recorded, no faults or requests in the simulator, the clients
    // pointed at it again.
    void reset();

    // Waits until the simulator has answered every request it received (held answers included) and the
    // answers have been taken in: before a test checks that an answer changed nothing.
    void waitForAnswers();

    void pointAtSimulator();
    // At a port where nothing listens: every request fails as without network.
    void pointAtClosedPort();

    QString settingsPath() const;
    // A configuration on the profile's store, as the next start of the program makes it.
    std::unique_ptr<Config> freshConfig() const;
    // Writes accounts to the store the way the program does, before something reads it.
    void storeAccounts(const QList<ApiAccountPtr>& accounts);
    // The accounts as the next start of the program reads them, as "name=key".
    QStringList storedAccounts() const;

    // The shared state and the recording system actions.
    AppContext context();
    // The same for a whole program run, with the given registry of the 2.x generation.
    MyApp::Options appOptions(std::shared_ptr<LegacyKeySource> legacyKeys);
    SystemActions systemActions();

    // Shows `window` at the program's size and waits until it is on screen.
    static void showWindow(QWidget& window);

    // Starts the coroutine the way a slot does and keeps count of it until it has ended. A failure that
    // leaves it is recorded in failures().
    void run(QCoro::Task<void> task);
    template <typename T>
    void run(QCoro::Task<T> task)
    {
        run([](QCoro::Task<T> inner) -> QCoro::Task<void> { co_await std::move(inner); }(std::move(task)));
    }
    int running() const { return _tracking->running; }
    // Waits until every coroutine started through run() has ended.
    [[nodiscard]] bool waitUntilAllEnded(int timeoutMs = 5000);

    QTemporaryDir profile;
    VezOreSimulator simulator;
    VezOreClientFactory clients;
    std::unique_ptr<Config> config;
    std::unique_ptr<InputFileProvider> input;
    ResultCodeProvider resultCodes;
    OverviewValues overview;
    JobDraft draft;
    // Sends the job of the tab "Versenden", beside the account store; once a job is accepted, the
    // fixture's state takes it up as a window's does.
    std::unique_ptr<JobSender> sender;
    QWidget window;

    // What the system actions were asked to do.
    QList<int> exitCodes;
    QList<QUrl> openedUrls;
    QStringList openedFiles;
    // The save dialog: the paths it proposed, and what it answers (the empty text: cancelled).
    QStringList proposedSavePaths;
    QString saveAnswer;
    // What the open dialog answers (the empty text: cancelled).
    QString openAnswer;
    QStringList startedInstallers;
    QStringList startedVersions; // the version each installer was started as
    // When set, starting an installer fails with this message instead.
    std::optional<QString> installerRefusal;

    static constexpr int repeatLimit = 5;
    // For the running test only: requests that repeat on purpose (a redirect loop followed to the client's
    // hop limit) are not a fault.
    void allowRepeatedRequests();
    // When the last of `requests` is the same as more than repeatLimit of them (itself included) that
    // arrived within one second up to it: that request, described for a failure message. Else empty.
    static QString repeatedRequest(const QList<VezOreSimulator::RecordedRequest>& requests);
    // A request that is none of the service's operations (only those exist: the simulator answering more
    // would let the program use an operation the service does not have), described for a failure
    // message; else empty. Every request the simulator receives in a UI test is checked this way.
    static QString outsideTheInterface(const VezOreSimulator::RecordedRequest& request);

    // The failures of the coroutines started through run(), as text.
    const QStringList& failures() const { return _tracking->failures; }

    struct Tracking
    {
        int running = 0;
        QStringList failures;
    };

private:
    void _checkRepeats();
    static QString _runningTest();

    std::shared_ptr<Tracking> _tracking;
    // The requests reported as repeated in the running test, and that test, so each is reported once.
    QStringList _reportedRepeats;
    QString _reportedIn;
    QString _repeatsAllowedIn;
};

} // namespace TestSupport
