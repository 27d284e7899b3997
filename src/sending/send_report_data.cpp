/*
 * Gathers what a send report shows from two sources, the service and the local send journal.
 * collect() starts the journal lookup on a worker thread, then reads the job, its recipients and
 * its preview through readFromService(), and merges the two once both are finished. A failure to
 * read the job or its recipients ends the whole collection, while a missing picture or an
 * unreadable journal only leaves its part of the report empty or explained. The slow work,
 * rendering and journal access, runs through QtConcurrent so that the awaiting thread stays free.
 */
#include "sending/send_report_data.h"

#include "forms/paged_reading.h"
#include "providers/result_code_provider.h"
#include "rules/job_status_label.h"
#include "rules/recipient_result.h"
#include "utils/async_task.h"
#include "utils/fax_page_renderer.h"
#include "utils/file_size.h"
#include "utils/file_texts.h"
#include "vezOre/client.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QFontMetricsF>
#include <QFuture>
#include <QLocale>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QTextLayout>
#include <QTimeZone>
#include <QtConcurrent>

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <exception>
#include <limits>
#include <optional>

using namespace Qt::StringLiterals;

QString SendReportData::defaultFileName(const QString& jobId)
{
    QString safe = jobId;
    for (QChar& c : safe)
    {
        // Replaced one for one, so the length stays the same: "a/b:7" gives
        // "Sendebericht-a_b_7.pdf". Two different ids can therefore end up with the same name.
        if (c == u'/' || c == u'\\' || c == u':' || c == u'*' || c == u'?' || c == u'"' || c == u'<' || c == u'>' ||
            c == u'|' || c.unicode() < 0x20)
            c = u'_';
    }
    return u"Sendebericht-" % safe % u".pdf";
}

QImage faxViewOfFirstPage(const QByteArray& document)
{
    QTemporaryFile file;
    // The PDF is loaded by file name below, so the bytes must have left the write buffer first; a
    // short write counts as a failure.
    if (!file.open() || file.write(document) != document.size() || !file.flush())
        return {};
    // Declared after the temporary file and so destroyed before it: the document lets go of the
    // file before that is removed.
    QPdfDocument pdf(nullptr);
    if (pdf.load(file.fileName()) != QPdfDocument::Error::None || pdf.pageCount() < 1)
        return {};
    return renderFaxPage(pdf, 1);
}

namespace {

// Page 1 of the job's preview in the fax view, drawn on a worker; null when the preview cannot be fetched
// or read.
QCoro::Task<QImage> faxViewOfPreview(std::shared_ptr<const Client> client, FaxJob job)
{
    QCoro::Task<Outcome<QByteArray>> fetching = captured(client->getJobPreview(std::move(job)));
    Outcome<QByteArray> preview = co_await std::move(fetching);
    if (!preview)
        co_return QImage();
    QFuture<QImage> rendering = QtConcurrent::run(faxViewOfFirstPage, *preview);
    co_return co_await rendering;
}

} // namespace

namespace {
// What the service knows of the job: its data, its recipients and the picture of its first page.
QCoro::Task<SendReportData> readFromService(std::shared_ptr<const Client> client, QString jobId, QString accountName,
                                            const ResultCodeProvider& resultCodes)
{
    using Row = SendReportData::Row;
    QCoro::Task<FaxJob> reading = PagedReading::findJob(*client, jobId);
    const FaxJob job = co_await std::move(reading);
    // The preview is asked for at once and its picture drawn on a worker while the recipients are read.
    std::optional<QCoro::Task<QImage>> picturing;
    // A QCoro task runs from its creation, not from its co_await. Client and job are passed by
    // value, so the download does not depend on this coroutine's variables.
    if (job.info.previewIsAvailable)
        picturing.emplace(faxViewOfPreview(client, job));

    QCoro::Task<QList<FaxJobRecipient>> listing = PagedReading::fetchAllRecipients(*client, job);
    const QList<FaxJobRecipient> recipients = co_await std::move(listing);

    QImage firstPage;
    if (picturing)
        firstPage = co_await std::move(*picturing);

    SendReportData report;
    report.accountName = accountName;
    report.jobId = job.id.isEmpty() ? jobId : job.id;
    report.title = job.options.title.value_or(QString());
    report.sendTime = job.options.timeToSend.dateTime();
    const JobStatusRow status = JobStatusRow::of(job, resultCodes);
    report.statusLabel = status.label;
    report.statusText = status.text;
    if (job.statistics)
        report.pages = job.statistics->pages;
    report.rows.reserve(recipients.size());
    for (const FaxJobRecipient& recipient : recipients)
    {
        // The values follow the order of Row's fields. The time starts out invalid and stays so
        // for a recipient without a sender time.
        Row row{recipient.faxNumber, recipient.name.value_or(QString()),
                RecipientResult::of(recipient, job.status, resultCodes).text, recipient.resultCode, QDateTime()};
        if (recipient.senderTime)
            row.time = recipient.senderTime->dateTime();
        report.rows.append(std::move(row));
    }
    report.firstPage = std::move(firstPage);
    // Provisional: collect() replaces it with the journal's time when the journal holds the job.
    if (job.createTime)
        report.submittedAt = job.createTime->dateTime();
    co_return report;
}
} // namespace

// The result codes are held by reference across every suspension, so the caller must keep them
// alive until the task has finished.
QCoro::Task<SendReportData> SendReportData::collect(std::shared_ptr<const Client> client, QString jobId,
                                                    QString accountName, QString journalPath,
                                                    const ResultCodeProvider& resultCodes)
{
    QFuture<SendJournal::Lookup> journal = QtConcurrent::run(&SendJournal::lookUp, journalPath, jobId);
    std::optional<SendReportData> report;
    std::exception_ptr failure;
    try
    {
        QCoro::Task<SendReportData> reading = readFromService(std::move(client), jobId, accountName, resultCodes);
        report = co_await std::move(reading);
    }
    catch (...)
    {
        // C++ forbids co_await inside a handler, so the exception is kept here and rethrown after
        // the journal has been awaited.
        failure = std::current_exception();
    }
    // The journal's worker does not outlive the report's reading, also when that failed (the program
    // may end right after it).
    SendJournal::Lookup lookup = co_await journal;
    if (failure)
        std::rethrow_exception(failure);
    // Reached only without a failure, so the report holds a value here.
    report->journal = std::move(lookup.entry);
    report->journalFailure = std::move(lookup.failure);
    if (report->journal)
        report->submittedAt = report->journal->submittedAt;
    // createdAt and version are still unset at this point; the caller fills them in before the
    // report is written.
    co_return std::move(*report);
}
