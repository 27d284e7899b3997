// The send report benchmark, with the job details dialog of a job with 1,000 recipients open over a window of
// the program's size (offscreen); the recipients are read from the simulator, which runs on a thread of its
// own like a remote service. Beside it, in the same run, Qt's PDF writer alone writes the same table (the
// same texts, fonts, rows per page and header on each page) on one thread, from rows in hand. Measures:
// - the report built while the dialog is open: the job as the dialog has read it, drawn and saved on a
//   worker as the dialog does, against the bare writer (goal <= 1.5x);
// - the longest stall of the UI thread's event loop, measured by a 1 ms timer, while the report is built
//   and while it is made from the click on "Sendebericht" (goal <= 16 ms);
// - for information, the click until the file is saved and the dialog asks "Öffnen": that also reads the
//   job, its preview and its recipients from the service, twenty a request as the service hands them out.
// Prints, as medians of the runs, one line per measure and a last line "report: N ok, N over":
//   bench_report [runs]      (default 5)
#include "app/my_app.h"
#include "forms/paged_reading.h"
#include "providers/result_code_provider.h"
#include "sending/send_report_writer.h"
#include "ui/app_context.h"
#include "utils/async_task.h"
#include "vezOre/client_factory.h"
#include "vezore_simulator.h"
#include "widgets/kit/theme.h"
#include "widgets/monitoring/job_details_dialog.h"

#include <QApplication>
#include <QCoroFuture>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtConcurrent>

#include <algorithm>
#include <chrono>
#include <cstdio>

using namespace std::chrono_literals;

namespace {

const QString benchKey = QStringLiteral("B3nchK3y00000000000000000000000r");
constexpr int recipientCount = 1000;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Qt's PDF writer alone: the report's table (the same cells, two lines a row, the header on each page)
// in the same fonts, without the program's report around it.
void writeBareTable(const QString& path, const QList<QStringList>& rows)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    writer.setResolution(72);
    QPainter painter(&writer);
    QFont font(QStringLiteral("Sans Serif"));
    font.setPixelSize(9);
    QFont bold = font;
    bold.setBold(true);
    const double line = QFontMetricsF(font).lineSpacing();
    const double widths[] = {85, 100, 156, 170};
    const QStringList header{QStringLiteral("Faxnummer"), QStringLiteral("Name"), QStringLiteral("Ergebnis (Code)"),
                             QStringLiteral("Zeit (Ortszeit / UTC)")};
    double y = 842;
    for (const QStringList& row : rows)
    {
        if (y + 2 * line + 6 > 842 - 66)
        {
            if (y < 842)
                writer.newPage();
            y = 42;
            painter.setFont(bold);
            double x = 42;
            for (int column = 0; column < 4; ++column)
            {
                painter.drawText(QRectF(x + 3, y + 3, widths[column] - 6, line), header.at(column));
                x += widths[column];
            }
            y += line + 7;
            painter.setFont(font);
        }
        double x = 42;
        for (int column = 0; column < 4; ++column)
        {
            const QStringList lines = row.at(column).split(u'\n');
            for (int i = 0; i < lines.size() && i < 2; ++i)
                painter.drawText(QRectF(x + 3, y + 3 + i * line, widths[column] - 6, line), lines.at(i));
            x += widths[column];
        }
        painter.drawLine(QPointF(42, y + 2 * line + 6), QPointF(553, y + 2 * line + 6));
        y += 2 * line + 6;
    }
    painter.end();
}

QWidget* question(QWidget* window)
{
    return window->findChild<QWidget*>(QStringLiteral("confirmationDialog"));
}

// Times a stretch of work and the longest stall of the UI thread's event loop meanwhile, seen by a 1 ms timer.
class StallWatch
{
public:
    StallWatch()
    {
        _tick.setTimerType(Qt::PreciseTimer);
        _tick.setInterval(1);
        QObject::connect(&_tick, &QTimer::timeout, [this] { _look(); });
        _clock.start();
        _tick.start();
    }

    // The time since the start and the longest stall, in ms.
    std::pair<double, double> stop()
    {
        _look();
        _tick.stop();
        return {double(_clock.nsecsElapsed()) / 1e6, _longest};
    }

private:
    void _look()
    {
        const qint64 now = _clock.nsecsElapsed();
        _longest = std::max(_longest, double(now - _last) / 1e6);
        _last = now;
    }

    QElapsedTimer _clock;
    QTimer _tick;
    qint64 _last = 0;
    double _longest = 0;
};

QCoro::Task<void> measure(AppContext app, QWidget* window, std::shared_ptr<FaxJob> job, Client client,
                          std::shared_ptr<QString> target, QTemporaryDir* folder, int runs)
{
    std::vector<double> clickMs;
    std::vector<double> builtMs;
    std::vector<double> bareMs;
    std::vector<double> stallMs;
    // The bare writer's rows: what the report shows of each recipient.
    QList<QStringList> rows;
    for (int i = 0; i < recipientCount; ++i)
        rows.append({QStringLiteral("030%1").arg(1000000 + i * 10 + 1), QString(), QStringLiteral("OK (Code 0)"),
                     QStringLiteral("17.12.2026 18:05:12 (UTC+01:00)\n17.12.2026 17:05:12 UTC")});

    runDetached(JobDetailsDialog::show(app, window, job,
                                       AccountClient{ApiAccount::create(QStringLiteral("Bench"), benchKey), client}));
    co_await QCoro::sleepFor(300ms);
    auto* dialog = window->findChild<JobDetails*>(QStringLiteral("jobDetailsDialog"));
    if (!dialog)
        throw Exception(QStringLiteral("the details dialog did not open"));
    auto* button = dialog->findChild<QPushButton*>(QStringLiteral("reportButton"));
    // The job as the dialog reads it, for the report built from it.
    auto shared = std::make_shared<const Client>(client);
    QCoro::Task<SendReportData> collecting =
        SendReportData::collect(shared, job->id, QString(), QString(), *app.resultCodes);
    const SendReportData collected = co_await std::move(collecting);

    // One run before the measured ones: fonts and plug-ins loaded as in a program that has run a while.
    for (int run = -1; run < runs; ++run)
    {
        // From the click to the saved file, through the dialog.
        *target = folder->filePath(QStringLiteral("bericht-%1.pdf").arg(run + 1));
        StallWatch clicked;
        button->click();
        while (!question(window))
            co_await QCoro::sleepFor(1ms);
        const auto [clickElapsed, clickStall] = clicked.stop();
        if (!QFile::exists(*target))
            throw Exception(QStringLiteral("the report was not saved"));
        question(window)->findChild<QPushButton*>(QStringLiteral("rejectButton"))->click();
        while (question(window))
            co_await QCoro::sleepFor(5ms);

        // The report built from the read job, drawn and saved on a worker as the dialog does.
        const QString path = folder->filePath(QStringLiteral("gebaut-%1.pdf").arg(run + 1));
        StallWatch built;
        QFuture<void> saving = QtConcurrent::run([&collected, path] { SendReportWriter::save(collected, path); });
        co_await saving;
        const auto [builtElapsed, builtStall] = built.stop();

        QElapsedTimer bare;
        bare.start();
        writeBareTable(folder->filePath(QStringLiteral("bare-%1.pdf").arg(run + 1)), rows);
        const double bareElapsed = double(bare.nsecsElapsed()) / 1e6;
        if (run < 0)
            continue;
        clickMs.push_back(clickElapsed);
        builtMs.push_back(builtElapsed);
        bareMs.push_back(bareElapsed);
        stallMs.push_back(std::max(clickStall, builtStall));
    }
    const double click = median(clickMs);
    const double built = median(builtMs);
    const double bare = median(bareMs);
    const double stall = median(stallMs);
    const double worstStall = *std::max_element(stallMs.begin(), stallMs.end());
    const bool builtOk = built <= 1.5 * bare;
    const bool stallOk = stall <= 16.0;
    std::printf("report, %d recipients, built while the details dialog is open (the read job drawn and saved on a "
                "worker): %.1f ms, Qt's PDF writer bare: %.1f ms, ratio %.2fx (median of %d runs) (goal <= 1.5x) %s\n",
                recipientCount, built, bare, built / bare, runs, builtOk ? "ok" : "over");
    std::printf("report, longest UI-thread stall while it is made: %.1f ms (median of %d runs; worst %.1f ms) "
                "(goal <= 16 ms) %s\n",
                stall, runs, worstStall, stallOk ? "ok" : "over");
    std::printf("report, click to saved file, with the job, its preview and its recipients read from the service in "
                "%d requests: %.1f ms, ratio %.2fx the bare writer (median of %d runs) (for information)\n",
                2 + (recipientCount + Client::pageSize - 1) / Client::pageSize, click, click / bare, runs);
    const int ok = int(builtOk) + int(stallOk);
    std::printf("report: %d ok, %d over\n", ok, 2 - ok);
    std::fflush(stdout);
    dialog->reject();
    QCoreApplication::exit(0);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    Theme::apply(application);
    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 5;

    // The simulator answers from a thread of its own, as a remote service would: its work is not the
    // program's UI thread's.
    QThread service;
    auto* simulator = new VezOreSimulator;
    simulator->moveToThread(&service);
    QObject::connect(&service, &QThread::finished, simulator, &QObject::deleteLater);
    service.start();
    QFile sample(QStringLiteral(BREVIMO_SAMPLE_PDF));
    if (!sample.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray document = sample.readAll();
    QString id;
    QString baseUrl;
    QMetaObject::invokeMethod(
        simulator,
        [&] {
            if (simulator->listen() == 0)
                return;
            simulator->setRecording(false);
            simulator->addAccount(benchKey, QStringLiteral("Benchmark"));
            QStringList numbers;
            for (int i = 0; i < recipientCount; ++i)
                numbers << QStringLiteral("030%1").arg(1000000 + i * 10 + 1);
            id = simulator->addJob(benchKey, QStringLiteral("Rundschreiben"), simulator->now(), numbers, document);
            simulator->advance((recipientCount + 10) * VezOreSimulator::deliverySeconds);
            baseUrl = simulator->baseUrl().toString();
        },
        Qt::BlockingQueuedConnection);
    if (id.isEmpty())
    {
        std::fprintf(stderr, "report: the simulator did not start\n");
        return 1;
    }
    qputenv("BREVIMO_API_URL", baseUrl.toUtf8());

    VezOreClientFactory clients;
    ResultCodeProvider resultCodes;
    QTemporaryDir folder;
    auto target = std::make_shared<QString>();
    AppContext app;
    app.clients = &clients;
    app.resultCodes = &resultCodes;
    app.systemActions.chooseSaveFile = [target](QWidget*, const QString&, const QString&, const QString&) {
        return *target;
    };
    app.systemActions.openFile = [](const QString&) {};
    app.systemActions.openUrl = [](const QUrl&) {};
    QWidget window;
    window.resize(MyApp::windowWidth, MyApp::windowHeight);
    window.show();

    auto start = [&]() -> QCoro::Task<void> {
        co_await clients.init();
        co_await resultCodes.load();
        Client client = clients.get(benchKey);
        QCoro::Task<FaxJob> reading = PagedReading::findJob(client, id);
        auto job = std::make_shared<FaxJob>(co_await std::move(reading));
        QCoro::Task<void> measuring = measure(app, &window, job, client, target, &folder, runs);
        co_await std::move(measuring);
    };
    runDetached(start(), [](std::exception_ptr failure) {
        std::fprintf(stderr, "report: %s\n", qPrintable(errorText(failure)));
        QCoreApplication::exit(1);
    });
    QTimer::singleShot(600000, &application, [] {
        std::fprintf(stderr, "report: no result within 10 minutes\n");
        QCoreApplication::exit(1);
    });
    const int code = application.exec();
    service.quit();
    service.wait();
    return code;
}
