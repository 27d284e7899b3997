#pragma once

#include "sending/send_journal.h"
#include "utils/exception.h"
#include "vezOre/models/fax_job.h"
#include "vezOre/models/fax_job_recipient.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class Client;
class ResultCodeProvider;

// What the send report ("Sendebericht") of one job shows: the job's data, one row per recipient with its
// result and time, what the send journal knows of the document and a picture of the first page as a fax
// machine prints it. collect() asks the service and the journal (on the event loop's thread, awaiting);
// SendReportWriter draws the PDF from it.
struct SendReportData
{
    // One recipient as the report shows it; the result text is already the one the job monitoring shows.
    struct Row
    {
        QString faxNumber;
        QString name;
        QString result;
        std::optional<qint64> code;
        // Invalid while the recipient has no result.
        QDateTime time;
    };

    QString accountName;
    QString jobId;
    QString title;
    // Invalid when neither the journal nor the service tells it.
    QDateTime submittedAt;
    QDateTime sendTime;
    // The status row of the job's details: its label ("Status:" or "Fehler:") and its text.
    QString statusLabel;
    QString statusText;
    // From the job's statistics; absent when the service sends none.
    std::optional<qint64> pages;
    QList<Row> rows;
    // Absent for a job the journal does not hold (sent elsewhere).
    std::optional<JournalEntry> journal;
    // Why the journal could not be read; empty when it could.
    QString journalFailure;
    // The first page in the fax view; null when the service keeps no preview of the job.
    QImage firstPage;
    // When the report is made, and by which version of the program.
    QDateTime createdAt;
    QString version;

    // The name the report is saved under by default: "Sendebericht-{JOB_ID}.pdf", with every character
    // that a file name cannot hold (a folder separator among them) as "_".
    static QString defaultFileName(const QString& jobId);

    // Reads the job (PagedReading::findJob), all its recipients (PagedReading::fetchAllRecipients) and its
    // preview from the service and its entry from the journal at `journalPath` (on a worker: another
    // process may hold the journal; an empty path: no journal, as for a job sent elsewhere). A failure of
    // the service reaches the caller; a preview that cannot be fetched or read leaves the picture out, a
    // journal that cannot be read is named in the report.
    static QCoro::Task<SendReportData> collect(std::shared_ptr<const Client> client, QString jobId, QString accountName,
                                               QString journalPath, const ResultCodeProvider& resultCodes);
};

// Page 1 of the PDF `document` as the recipient's fax machine prints it (the previews' fax view,
// renderFaxPage); null when the bytes are no readable PDF. Blocking; any thread.
QImage faxViewOfFirstPage(const QByteArray& document);
