#pragma once

#include "sending/submitted_job.h"
#include "vezOre/client.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

// The submission of one fax job with one PDF document, as JobSender makes it for the "Versenden" tab and
// the command line: the document's pages are counted (unless the caller knows their number), then the job is created
// with the document read from its file while the request is sent (Client::createJobFromFile: never
// the whole document in memory, a file that cannot be read or changes meanwhile fails the submission).
// Hands back what was sent. Failures travel as exceptions: the document's as DocumentFileException, the
// service's and the connection's as the client raises them.
class JobSubmission
{
public:
    // The job's options (title, send time …), its recipients and the PDF file to send.
    JobSubmission(FaxJobOptions options, QList<FaxJobRecipient> recipients, QString documentPath);

    // The document's page count, as what was sent tells it, when the caller knows it (the tab from its
    // preview; JobSender counts the pages beside the upload otherwise). The upload does not wait for it.
    void setPageCount(std::optional<int> pageCount) { _pageCount = pageCount; }
    const std::optional<int>& pageCount() const { return _pageCount; }
    const QString& documentPath() const { return _documentPath; }

    QCoro::Task<SubmittedJob> submit(Client client) const;

    // The number of pages of the PDF file; absent when it cannot be opened as a PDF. Takes as long as
    // QtPdf takes to open the file: not for the event loop's thread.
    static std::optional<int> countPages(const QString& path);

private:
    FaxJobOptions _options;
    QList<FaxJobRecipient> _recipients;
    QString _documentPath;
    std::optional<int> _pageCount;
};
