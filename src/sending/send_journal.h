#pragma once

#include "sending/submitted_job.h"
#include "utils/exception.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <chrono>
#include <optional>

class Config;

// One job in the send journal: what went out, with which account and when.
struct JournalEntry
{
    // The account's name (never its key).
    QString accountName;
    // When the service accepted the job, in UTC.
    QDateTime submittedAt;
    SubmittedJob job;
};

// What the user is told when a job went out but its entry could not be written.
inline const QString journalFailedMessage =
    QStringLiteral("Der Auftrag wurde eingeplant, konnte aber nicht im Sendeprotokoll vermerkt werden.");

// The journal could not be opened, read or written; the message names the reason.
class SendJournalException : public Exception
{
public:
    using Exception::Exception;
    QString toString() const override;
};

// The user's send journal: every job the program or brevimo-cli submitted, kept in an SQLite database
// beside the account store ("journal.sqlite"). Every window of the program and every brevimo-cli process
// uses it at the same time: each operation opens its own connection (named uniquely, so any thread may
// run one), the database is in WAL mode with a busy timeout, and every write is one IMMEDIATE
// transaction, so that writers queue up instead of failing or losing each other's entries.
//
// The file carries this system's application id and its schema version (user_version); a file of an
// older version is brought up to date step by step from the first version on. A file that is not a
// database, is damaged, belongs to something else or comes from a newer version of the program is never
// written to: it is set aside under the name "journal.sqlite.beschaedigt-{UTC time}" (its -wal and -shm
// files with it), the move is logged, and a new journal starts in its place. A file that cannot be opened
// at all (no rights, a folder or a link in its place) fails the operation and stays where it is.
//
// The operations take as long as the disk and a queued writer take: not for the event loop's thread.
class SendJournal
{
public:
    explicit SendJournal(QString path);

    // The journal that belongs to the account store at `settingsPath`: in the same folder.
    static QString pathBeside(const QString& settingsPath);
    // The journal of the program's account store `config`; the empty path without a store (no journal).
    static QString pathOf(const Config* config);
    // The schema version this program writes.
    static int schemaVersion();

    const QString& path() const { return _path; }
    // How long an operation waits for another writer before it fails (by default 10 seconds).
    void setBusyTimeout(std::chrono::milliseconds timeout) { _busyTimeout = timeout; }

    // Adds the entry; fails with SendJournalException.
    void add(const JournalEntry& entry) const;
    // All entries, the newest submission first; fails with SendJournalException.
    QList<JournalEntry> entries() const;
    // The entry of the service's job `jobId` (the newest when there are several); absent when the
    // journal holds none. Fails with SendJournalException.
    std::optional<JournalEntry> find(const QString& jobId) const;

private:
    QString _path;
    std::chrono::milliseconds _busyTimeout{10000};
};
