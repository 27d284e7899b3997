#pragma once

#include "vezOre/client.h"
#include "vezOre/models/fax_job.h"
#include "vezOre/models/fax_job_recipient.h"
#include "vezOre/models/types.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

// A new job for the recipients of an earlier one that did not get the fax: the same document (as the
// service keeps it for the job, its preview), the title with " (erneut)", and the recipients with their
// names. Shared by the job details dialog and `brevimo-cli resend`; both submit the new job through
// JobSubmission as any other.
namespace JobResend {
// The text "Keine fehlgeschlagenen Empfänger.", for a job whose recipients all got the fax.
extern const QString noFailedRecipients;

// "{title} (erneut)"; "(erneut)" alone for a job without title.
QString titleOf(const QString& title);

// Whether the recipient's delivery is over without success: a result other than "OK", or no result on a
// job that was canceled (it will not be dialled any more).
bool hasFailed(const FaxJobRecipient& recipient, std::optional<FaxJobStatus> jobStatus);

// The recipients to send to again, in their order, each with its number and name only: those that
// failed, or all of them with `everyone`.
QList<FaxJobRecipient> recipientsToSend(const QList<FaxJobRecipient>& recipients, std::optional<FaxJobStatus> jobStatus,
                                        bool everyone);

// The file name under which a fetched document is kept: the name the journal knows for it when that is a
// plain file name, else "Dokument.pdf".
QString documentFileName(const std::optional<QString>& journalName);

// Writes `document` to a new file `fileName` in a new folder of the program's own below the system's
// temporary folder (folder 0700, file 0600, neither there before). Returns the file's path; fails with
// Exception naming the reason. The caller removes file and folder when it is done with them.
QString keepDocument(const QByteArray& document, const QString& fileName);
// Removes a file that keepDocument wrote, and its folder; true when both are gone.
bool removeKeptDocument(const QString& path);
// Removes the folders that keepDocument made in `temporaryFolder` for a process that has ended without
// removing them (killed, or crashed).
void removeLeftOvers(const QString& temporaryFolder);
} // namespace JobResend
