// The job list benchmark's program side: the tab "Aufträge" on one account of the service at
// BREVIMO_API_URL (key in the first argument), scrolled from its top to its end the way a user drags the
// scroll bar down: whenever no page is loading, to the end of what is loaded, which lets the list ask for
// the next page. Ends when every job of the account is loaded and prints, one per line:
//   jobs N              jobs loaded
//   seconds S           from the first page request to the last job loaded
//   growth_kib K        peak resident memory at the end minus that after the first page
//   stall_ms M          longest delay of a 2 ms timer on the UI thread while pages arrived
//   busy_ms M           the same in the UI thread's own processor time (what other processes on a loaded
//                       machine add to the delay is not in it)
// With BENCH_TRACE set, every event that takes longer than 8 ms to handle is written to standard error.
#include "platform/legacy_key_source.h"
#include "platform/sodium_secret_protection.h"
#include "providers/config.h"
#include "providers/input_file_provider.h"
#include "providers/result_code_provider.h"
#include "ui/overview_values.h"
#include "utils/async_task.h"
#include "utils/exception.h"
#include "vezOre/client_factory.h"
#include "widgets/kit/theme.h"
#include "widgets/monitoring/job_overview_tab.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>
#include <time.h>

using namespace Qt::StringLiterals;

namespace {

// The peak resident set of this process in KiB.
qint64 peakKib()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return 0;
}

// The processor time this thread has used, in ms.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

void fail(const char* message)
{
    std::fprintf(stderr, "bench_joblist: %s\n", message);
    std::exit(1);
}

QCoro::Task<void> prepare(Config& config, VezOreClientFactory& clients, QString key)
{
    co_await clients.init();
    co_await config.load();
    co_await config.addApiAccount(ApiAccount::create(u"Bench"_s, key));
}

// Reports, with BENCH_TRACE set, every event whose handling takes longer than 8 ms.
class TracingApplication : public QApplication
{
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override
    {
        if (!_trace)
            return QApplication::notify(receiver, event);
        QElapsedTimer timer;
        timer.start();
        const int type = event->type();
        const bool result = QApplication::notify(receiver, event);
        if (timer.nsecsElapsed() > 8000000)
            std::fprintf(stderr, "slow event %d to %s (%s): %.1f ms\n", type, receiver->metaObject()->className(),
                         qPrintable(receiver->objectName()), timer.nsecsElapsed() / 1e6);
        return result;
    }

private:
    bool _trace = qEnvironmentVariableIsSet("BENCH_TRACE");
};

} // namespace

int main(int argc, char** argv)
{
    TracingApplication application(argc, argv);
    if (argc < 2)
        fail("usage: bench_joblist KEY");
    Theme::apply(application);
    QTemporaryDir profile;
    Config config(profile.filePath(u"brevimo.ini"_s),
                  std::make_shared<SodiumSecretProtection>(profile.filePath(u"key"_s)),
                  std::make_shared<NoLegacyKeySource>());
    VezOreClientFactory clients;
    InputFileProvider input(std::nullopt);
    ResultCodeProvider resultCodes;
    OverviewValues overview;
    AppContext app;
    app.config = &config;
    app.inputFile = &input;
    app.resultCodes = &resultCodes;
    app.clients = &clients;
    app.overview = &overview;

    std::unique_ptr<JobOverviewTab> tab;
    QElapsedTimer clock;
    qint64 firstPageKib = 0;
    qint64 endMs = 0;
    double stallMs = 0;
    // The same measured in the UI thread's own processor time, which the other processes on the machine
    // do not lengthen.
    double busyMs = 0;
    double lastCpuMs = 0;
    QElapsedTimer tick;
    QTimer stallProbe;
    stallProbe.setTimerType(Qt::PreciseTimer);
    stallProbe.setInterval(2);
    QObject::connect(&stallProbe, &QTimer::timeout, [&] {
        const double late = tick.nsecsElapsed() / 1e6 - 2.0;
        stallMs = std::max(stallMs, late);
        const double cpu = threadCpuMs();
        busyMs = std::max(busyMs, cpu - lastCpuMs - 2.0);
        lastCpuMs = cpu;
        tick.restart();
    });

    // Once the account is stored: the tab, shown, asks for its first page; every completed page lets the
    // "user" drag to the end again.
    const auto start = [&] {
        tab = std::make_unique<JobOverviewTab>(app);
        tab->resize(850, 560);
        JobQuery* query = tab->query();
        QObject::connect(query, &PagedQueryBase::stateChanged, &application, [&, query] {
            if (query->firstPage() == PagedQueryBase::FirstPage::failed ||
                query->furtherPage() == PagedQueryBase::FurtherPage::failed)
            {
                std::fprintf(stderr, "bench_joblist: %s\n", qPrintable(query->failureText()));
                QCoreApplication::exit(1);
                return;
            }
            if (query->firstPage() != PagedQueryBase::FirstPage::loaded || query->isLoadingMore())
                return;
            if (!firstPageKib)
            {
                firstPageKib = peakKib();
                tick.start();
                lastCpuMs = threadCpuMs();
                stallProbe.start();
            }
            if (query->count() >= query->total())
            {
                endMs = clock.elapsed();
                QCoreApplication::exit(0);
                return;
            }
            // The tab builds its list when it is first shown.
            JobListView* list = tab->listView();
            QTimer::singleShot(0, list,
                               [list] { list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum()); });
        });
        clock.start();
        tab->show();
    };
    runDetached(
        [](Config& store, VezOreClientFactory& factory, QString key, std::function<void()> then) -> QCoro::Task<void> {
            co_await prepare(store, factory, key);
            then();
        }(config, clients, QString::fromLocal8Bit(argv[1]), start),
        [](std::exception_ptr failure) {
            std::fprintf(stderr, "bench_joblist: %s\n", qPrintable(errorText(failure)));
            QCoreApplication::exit(1);
        });
    QTimer::singleShot(600000, &application, [] { QCoreApplication::exit(2); });
    const int code = application.exec();
    if (code != 0 || !tab)
        fail("the list did not load to its end");
    std::printf("jobs %lld\n", static_cast<long long>(tab->query()->count()));
    std::printf("seconds %.4f\n", endMs / 1000.0);
    std::printf("growth_kib %lld\n", static_cast<long long>(peakKib() - firstPageKib));
    std::printf("stall_ms %.2f\n", stallMs);
    std::printf("busy_ms %.2f\n", busyMs);
    return 0;
}
