#include "sending/job_submission.h"

#include <QCoroFuture>
#include <QFileInfo>
#include <QPdfDocument>
#include <QtConcurrent/QtConcurrentRun>

JobSubmission::JobSubmission(FaxJobOptions options, QList<FaxJobRecipient> recipients, QString documentPath)
    : _options(std::move(options)), _recipients(std::move(recipients)), _documentPath(std::move(documentPath))
{
}

QCoro::Task<SubmittedJob> JobSubmission::submit(Client client) const
{
    // The submission goes on with its own copy: the caller's object may go while this waits.
    const JobSubmission job = *this;
    // Pages not known are counted on a worker while the document is sent.
    QFuture<std::optional<int>> counting;
    if (!job._pageCount)
        counting = QtConcurrent::run(&JobSubmission::countPages, job._documentPath);

    const Client::CreatedJob created =
        co_await client.createJobFromFile(job._options, job._documentPath, job._recipients);
    std::optional<int> pageCount = job._pageCount;
    if (!pageCount)
    {
        std::optional<int> counted = co_await counting;
        pageCount = counted;
    }

    SubmittedJob submitted;
    submitted.jobId = created.job.id;
    submitted.title = job._options.title.value_or(QString());
    submitted.sendTime = job._options.timeToSend.dateTime();
    for (const FaxJobRecipient& recipient : job._recipients)
        submitted.recipients.append({recipient.faxNumber, recipient.name.value_or(QString())});
    submitted.documentName = QFileInfo(job._documentPath).fileName();
    submitted.documentSize = created.documentSize;
    submitted.pageCount = pageCount;
    submitted.documentSha256 = created.documentSha256;
    co_return submitted;
}

std::optional<int> JobSubmission::countPages(const QString& path)
{
    QPdfDocument document(nullptr);
    if (document.load(path) != QPdfDocument::Error::None || document.pageCount() < 1)
        return std::nullopt;
    return document.pageCount();
}
