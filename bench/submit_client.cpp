// The submission benchmark's program side: the program's own job submission sending one PDF file as a
// new job, from reading the file to the service's answer, with the same steps as the job tab (the page
// count known from the preview; the body streamed from the file while it is sent). Modes:
//   bench_submit make-pdf FILE MIB          a valid one-page PDF, padded by a stream to MIB MiB
//   bench_submit body FILE OUT              the request body that `submit` sends for FILE, into OUT
//   bench_submit submit ADDRESS KEY FILE    the key check, then FILE submitted as a job; prints the job id
//                                           and the longest stall of the event loop while it ran
//   bench_submit baseline ADDRESS KEY       the key check alone, then a second idle: the same process
//                                           without the document, and the event loop's stalls at rest
//   bench_submit free-port                  a TCP port on 127.0.0.1 that is free at the moment
// Ends with 0 on success, 1 on a failure (written to standard error), 2 on wrong arguments.
#include "sending/job_submission.h"
#include "utils/async_task.h"
#include "utils/exception.h"
#include "vezOre/client.h"
#include "vezOre/job_body.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <ctime>
#include <exception>
#include <optional>

using namespace Qt::StringLiterals;

namespace {
FaxJobOptions benchOptions()
{
    FaxJobOptions options;
    options.title = u"Benchmark"_s;
    options.timeToSend = IsoDateTime(QDateTime(QDate(2030, 1, 2), QTime(9, 5), Qt::LocalTime));
    return options;
}

QList<FaxJobRecipient> benchRecipients()
{
    FaxJobRecipient recipient;
    recipient.faxNumber = u"0301234561"_s;
    return {recipient};
}

int fail(const QString& message)
{
    std::fprintf(stderr, "bench_submit: %s\n", qPrintable(message));
    return 1;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(path + u": "_s + file.errorString());
    return file.readAll();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// One page with a line of text and, as a second stream, deterministic filler that does not compress,
// with a cross-reference table whose offsets are right.
QByteArray paddedPdf(qsizetype size)
{
    const QByteArray content = "BT /F1 24 Tf 72 760 Td (Benchmark) Tj ET";
    QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R >> >> /PieceInfo << /Bench << /Private 6 0 R >> >> >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    QByteArray pdf = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i)
    {
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects.at(i) + "\nendobj\n";
    }
    const qsizetype fillerLength = std::max<qsizetype>(0, size - pdf.size() - 400);
    offsets.append(pdf.size());
    pdf += "6 0 obj\n<< /Length " + QByteArray::number(fillerLength) + " >>\nstream\n";
    const qsizetype fillerStart = pdf.size();
    pdf.resize(fillerStart + fillerLength);
    quint64 state = 0x9E3779B97F4A7C15ULL;
    for (qsizetype i = fillerStart; i < pdf.size(); ++i)
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        pdf[i] = char(state >> 24);
    }
    pdf += "\nendstream\nendobj\n";
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// The event loop's own thread's processor time so far, in milliseconds.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

// How late the event loop serves a short timer: the longest gap between two of its firings beyond the
// interval. Beside it, the processor time the event loop's thread used within that gap, which tells
// work done on the thread (a true stall) from a thread that was ready but waited for a processor (a
// loaded machine).
class StallMeter
{
public:
    StallMeter()
    {
        _timer.setTimerType(Qt::PreciseTimer);
        _timer.setInterval(interval);
        QObject::connect(&_timer, &QTimer::timeout, [this] {
            const qint64 stall = _clock.restart() - interval;
            const double cpu = threadCpuMs();
            const double busy = cpu - _cpu;
            _cpu = cpu;
            _longestBusy = std::max(_longestBusy, busy);
            if (stall > _longest)
            {
                _longest = stall;
                _busyInLongest = busy;
            }
            if (stall > 16)
                note(u"stall of %1 ms, %2 ms of it at work"_s.arg(stall).arg(busy, 0, 'f', 1));
        });
        _clock.start();
        _since.start();
        _cpu = threadCpuMs();
        _timer.start();
    }
    // A line on standard error with the time since the meter started, to tell what a stall came with.
    void note(const QString& what) const
    {
        std::fprintf(stderr, "%6lld ms: %s\n", static_cast<long long>(_since.elapsed()), qPrintable(what));
    }
    // "stall-ms N" (wall-clock), "stall-busy-ms N" (the thread's processor time in that longest gap) and
    // "busy-ms N" (the most processor time between two firings).
    void print() const
    {
        std::printf("stall-ms %lld\nstall-busy-ms %.1f\nbusy-ms %.1f\n",
                    static_cast<long long>(std::max<qint64>(0, _longest)), _busyInLongest, _longestBusy);
    }

private:
    static constexpr int interval = 4;
    QTimer _timer;
    QElapsedTimer _clock;
    QElapsedTimer _since;
    double _cpu = 0;
    qint64 _longest = 0;
    double _busyInLongest = 0;
    double _longestBusy = 0;
};

QCoro::Task<void> submit(Client client, std::optional<QString> path, int& exitCode)
{
    try
    {
        if (!co_await client.getValidation())
            throw Exception(u"the key is not valid"_s);
        const StallMeter meter;
        if (!path)
        {
            // The event loop's lateness while nothing runs: what this machine gives any process.
            co_await QCoro::sleepFor(std::chrono::milliseconds(1000));
            meter.print();
            exitCode = 0;
            co_return;
        }
        JobSubmission submission(benchOptions(), benchRecipients(), {*path});
        submission.setPageCounts({1});
        const SubmittedJob job = co_await submission.submit(client);
        meter.note(u"job created"_s);
        std::printf("job %s\n", qPrintable(job.jobId));
        meter.print();
        exitCode = 0;
    }
    catch (const std::exception& error)
    {
        exitCode = fail(errorText(error));
    }
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    const QString mode = arguments.value(0);
    try
    {
        if (mode == u"make-pdf" && arguments.size() == 3)
        {
            const QByteArray pdf = paddedPdf(arguments.at(2).toLongLong() * 1024 * 1024);
            return writeFile(arguments.at(1), pdf) ? 0 : fail(u"cannot write "_s + arguments.at(1));
        }
        if (mode == u"free-port" && arguments.size() == 1)
        {
            QTcpServer server;
            if (!server.listen(QHostAddress::LocalHost, 0))
                return fail(u"no free port: "_s + server.errorString());
            std::printf("%u\n", unsigned(server.serverPort()));
            return 0;
        }
        if (mode == u"body" && arguments.size() == 3)
        {
            const QByteArray body = JobBody::write(
                benchOptions().toJson(), {FaxJobTemplate::fromPDF(readFile(arguments.at(1)))}, benchRecipients());
            return writeFile(arguments.at(2), body) ? 0 : fail(u"cannot write "_s + arguments.at(2));
        }
    }
    catch (const std::exception& error)
    {
        return fail(errorText(error));
    }
    const bool baseline = mode == u"baseline" && arguments.size() == 3;
    if (!baseline && !(mode == u"submit" && arguments.size() == 4))
    {
        std::fputs("usage: bench_submit make-pdf FILE MIB | body FILE OUT | submit ADDRESS KEY FILE | "
                   "baseline ADDRESS KEY | free-port\n",
                   stderr);
        return 2;
    }

    int exitCode = 1;
    const Client client(arguments.at(1), arguments.at(2), u"Brevimo UI v3.0.0"_s);
    runDetached([](Client client, std::optional<QString> path, int& exitCode) -> QCoro::Task<void> {
        co_await submit(std::move(client), std::move(path), exitCode);
        QCoreApplication::exit(exitCode);
    }(client, baseline ? std::nullopt : std::optional(arguments.at(3)), exitCode));
    return application.exec();
}
