#pragma once

#include "sending/send_journal.h"
#include "vezOre/client.h"
#include "vezOre/models/fax_job.h"
#include "vezOre/models/fax_job_recipient.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

// A new job for the recipients of an earlier one that did not get the fax, as far as it is settled before
// anything is sent: the document the service keeps for the job (its preview), the recipients to send to,
// what the send journal knows of the job, and whether the service's document is the one that was sent.
// The job details dialog and `brevimo-cli resend` plan a resend this way; the new job then goes out as any
// other (JobSender).
struct ResendPlan
{
    // What the command line says of a document that is not the one sent, naming the journal's name for it:
    // "Das Dokument beim Faxdienst weicht vom gesendeten ab ({name}). Mit --force trotzdem senden."
    static QString changedDocumentText(const QString& journalName);
    // "Das Konto des ursprünglichen Auftrags ist nicht mehr eingerichtet."
    static const QString accountGoneText;

    FaxJob job;
    QByteArray document;
    // The recipients to send to, in their order, with their numbers and names only.
    QList<FaxJobRecipient> recipients;
    // The job's entry in the send journal; absent for a job sent elsewhere or a journal that cannot be read.
    std::optional<JournalEntry> journal;

    // The service's document is not the one sent: the journal holds the SHA-256 of what went out, and the
    // document's differs. Without the journal's word nothing can be said, and nothing is.
    bool documentChanged() const;
    // The name under which the document is kept for the new job (see JobResend::documentFileName).
    QString documentFileName() const;
    // "{title} (erneut)".
    QString title() const;

    // The job's entry in the journal at `journalPath` (none for the empty path); absent when the journal
    // does not hold it or cannot be read (logged). Blocking: not for the event loop's thread.
    static std::optional<JournalEntry> journalEntry(const QString& journalPath, const QString& jobId);

    // Reads the job's document and all its recipients from the service, and the job's journal entry (on a
    // worker). `everyone`: all recipients, else those that did not get the fax (possibly none). A failure
    // of the service reaches the caller; a job without a document fails with the service's VezOreException
    // (VezOreException::isNoDocument).
    static QCoro::Task<ResendPlan> make(Client client, FaxJob job, QString journalPath, bool everyone);
    // The same with the journal's entry read already (absent: none).
    static QCoro::Task<ResendPlan> make(Client client, FaxJob job, std::optional<JournalEntry> journal, bool everyone);
};
