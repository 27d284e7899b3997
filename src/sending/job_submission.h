#pragma once

#include "sending/submitted_job.h"
#include "vezOre/client.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The submission of one fax job with its PDF documents, as JobSender makes it for the "Versenden" tab and
// the command line: the documents' pages are counted (unless the caller knows their number), then the
// job is created with the documents read from their files while the request is sent
// (Client::createJobFromFiles: never a whole document in memory, a file that cannot be read or changes
// meanwhile fails the submission). Hands back what was sent. Failures travel as exceptions: a document's
// as DocumentFileException, the service's and the connection's as the client raises them.
class JobSubmission
{
public:
    // The job's options (title, send time …), its recipients and the PDF files to send, in their order.
    JobSubmission(FaxJobOptions options, QList<FaxJobRecipient> recipients, QStringList documentPaths);

    // The documents' page counts, in their order, as far as the caller knows them (the tab from its
    // preview; JobSender counts the others beside the upload). The upload does not wait for them.
    void setPageCounts(QList<std::optional<int>> pageCounts) { _pageCounts = std::move(pageCounts); }
    // The count of each document, absent where it is not known.
    std::optional<int> pageCount(qsizetype document) const { return _pageCounts.value(document); }
    const QStringList& documentPaths() const { return _documentPaths; }
    // The names the journal keeps for the documents (their file names unless set).
    void setDocumentNames(QStringList names) { _documentNames = std::move(names); }

    QCoro::Task<SubmittedJob> submit(Client client) const;

    // The number of pages of the PDF file; absent when it cannot be opened as a PDF. Takes as long as
    // QtPdf takes to open the file: not for the event loop's thread.
    static std::optional<int> countPages(const QString& path);

private:
    FaxJobOptions _options;
    QList<FaxJobRecipient> _recipients;
    QStringList _documentPaths;
    QStringList _documentNames;
    QList<std::optional<int>> _pageCounts;
};
