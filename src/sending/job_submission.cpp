/*
 * Hands one job's options, recipients and files to the client and turns the answer into a record
 * of what was sent. The job id, the sizes and the checksums come from the answer, the rest from
 * the submission itself. Page counts are taken as the caller set them; submit() does not count
 * pages.
 */
#include "sending/job_submission.h"

#include <QFileInfo>
#include <QPdfDocument>

JobSubmission::JobSubmission(FaxJobOptions options, QList<FaxJobRecipient> recipients, QStringList documentPaths)
    : _options(std::move(options)), _recipients(std::move(recipients)), _documentPaths(std::move(documentPaths))
{
}

QCoro::Task<SubmittedJob> JobSubmission::submit(Client client) const
{
    // The submission goes on with its own copy: the caller's object may go while this waits.
    const JobSubmission job = *this;
    const Client::CreatedJob created =
        co_await client.createJobFromFiles(job._options, job._documentPaths, job._recipients);

    SubmittedJob submitted;
    submitted.jobId = created.job.id;
    submitted.title = job._options.title.value_or(QString());
    submitted.sendTime = job._options.timeToSend.dateTime();
    for (const FaxJobRecipient& recipient : job._recipients)
        submitted.recipients.append({recipient.faxNumber, recipient.name.value_or(QString())});
    for (qsizetype i = 0; i < job._documentPaths.size(); ++i)
    {
        SubmittedJob::Document document;
        // value() gives an empty name past the end of the list, so names not set, or too few of
        // them, fall back to the file's.
        document.name = job._documentNames.value(i);
        if (document.name.isEmpty())
            document.name = QFileInfo(job._documentPaths.at(i)).fileName();
        document.size = created.files.value(i).size;
        document.pageCount = job.pageCount(i);
        document.sha256 = created.files.value(i).sha256;
        submitted.documents.append(document);
    }
    co_return submitted;
}

std::optional<int> JobSubmission::countPages(const QString& path)
{
    QPdfDocument document(nullptr);
    // A PDF that loads without a page is treated as unknown too, so a count handed back is at
    // least 1.
    if (document.load(path) != QPdfDocument::Error::None || document.pageCount() < 1)
        return std::nullopt;
    return document.pageCount();
}
