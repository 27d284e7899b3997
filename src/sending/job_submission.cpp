#include "sending/job_submission.h"

#include <QFileInfo>
#include <QPdfDocument>

JobSubmission::JobSubmission(FaxJobOptions options, QList<FaxJobRecipient> recipients, QString documentPath)
    : _options(std::move(options)), _recipients(std::move(recipients)), _documentPath(std::move(documentPath))
{
}

QCoro::Task<SubmittedJob> JobSubmission::submit(Client client) const
{
    // The submission goes on with its own copy: the caller's object may go while this waits.
    const JobSubmission job = *this;
    const Client::CreatedJob created =
        co_await client.createJobFromFile(job._options, job._documentPath, job._recipients);

    SubmittedJob submitted;
    submitted.jobId = created.job.id;
    submitted.title = job._options.title.value_or(QString());
    submitted.sendTime = job._options.timeToSend.dateTime();
    for (const FaxJobRecipient& recipient : job._recipients)
        submitted.recipients.append({recipient.faxNumber, recipient.name.value_or(QString())});
    submitted.documentName = QFileInfo(job._documentPath).fileName();
    submitted.documentSize = created.documentSize;
    submitted.pageCount = job._pageCount;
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
