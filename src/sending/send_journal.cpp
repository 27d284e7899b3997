#include "sending/send_journal.h"

#include "platform/store_file.h"
#include "providers/config.h"
#include "utils/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <atomic>

namespace {
using namespace Qt::StringLiterals;

// "BrJl" in the database header: tells this system's journal from any other SQLite file.
constexpr qint32 applicationId = 0x42724a6c;

const QString what = u"Das Sendeprotokoll"_s;

// The steps from one schema version to the next; step i leads from version i to version i + 1.
const QList<QStringList> migrations = {
    {
        u"CREATE TABLE entries ("
        "id INTEGER PRIMARY KEY, job_id TEXT NOT NULL, account_name TEXT NOT NULL, title TEXT NOT NULL, "
        "submitted_at TEXT NOT NULL, send_time TEXT NOT NULL, document_name TEXT NOT NULL, "
        "document_size INTEGER NOT NULL, page_count INTEGER, document_sha256 BLOB NOT NULL)"_s,
        u"CREATE INDEX entries_by_job ON entries (job_id)"_s,
        u"CREATE INDEX entries_by_time ON entries (submitted_at)"_s,
        u"CREATE TABLE recipients ("
        "entry_id INTEGER NOT NULL REFERENCES entries (id) ON DELETE CASCADE, position INTEGER NOT NULL, "
        "fax_number TEXT NOT NULL, name TEXT NOT NULL, PRIMARY KEY (entry_id, position))"_s,
    },
};

// A file that must not be used as the journal; `reason` says why.
struct Unusable
{
    QString reason;
};

// SQLite's primary result codes for a file that is no database (26) or is damaged (11).
bool isDamage(const QSqlError& error)
{
    bool number = false;
    const int code = error.nativeErrorCode().toInt(&number);
    return number && ((code & 0xff) == 11 || (code & 0xff) == 26);
}

[[noreturn]] void fail(const QSqlError& error)
{
    if (isDamage(error))
        throw Unusable{error.text()};
    throw SendJournalException(error.text());
}

QSqlQuery run(const QSqlDatabase& database, const QString& statement)
{
    QSqlQuery query(database);
    if (!query.exec(statement))
        fail(query.lastError());
    return query;
}

void run(QSqlQuery& query)
{
    if (!query.exec())
        fail(query.lastError());
}

qint64 number(const QSqlDatabase& database, const QString& statement)
{
    QSqlQuery query = run(database, statement);
    if (!query.next())
        fail(query.lastError());
    return query.value(0).toLongLong();
}

// One connection of its own, closed and removed when it goes.
class Connection
{
public:
    Connection(const QString& path, std::chrono::milliseconds busyTimeout)
        : _name(u"send-journal-"_s % QString::number(counter.fetch_add(1)))
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(u"QSQLITE"_s, _name);
        database.setDatabaseName(path);
        database.setConnectOptions(u"QSQLITE_BUSY_TIMEOUT="_s % QString::number(busyTimeout.count()));
        if (!database.open())
        {
            const QSqlError error = database.lastError();
            database = QSqlDatabase();
            QSqlDatabase::removeDatabase(_name);
            fail(error);
        }
    }
    ~Connection()
    {
        {
            QSqlDatabase database = QSqlDatabase::database(_name, false);
            database.close();
        }
        QSqlDatabase::removeDatabase(_name);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    QSqlDatabase database() const { return QSqlDatabase::database(_name, false); }

private:
    static inline std::atomic<quint64> counter{0};
    QString _name;
};

// What a file holds, read from its header.
enum class Content
{
    empty,
    ours,
};

struct Found
{
    Content content;
    int version = 0;
};

// Throws Unusable for a file that is no journal of this system or one of a newer version.
Found examine(const QSqlDatabase& database)
{
    const qint64 id = number(database, u"PRAGMA application_id"_s);
    const qint64 version = number(database, u"PRAGMA user_version"_s);
    const qint64 objects = number(database, u"SELECT count(*) FROM sqlite_master"_s);
    if (id == 0 && version == 0 && objects == 0)
        return {Content::empty, 0};
    if (id != applicationId)
        throw Unusable{u"eine fremde Datenbank"_s};
    if (version > SendJournal::schemaVersion())
        throw Unusable{u"Schemaversion "_s % QString::number(version) % u" ist neuer als diese Programmversion"_s};
    return {Content::ours, int(version)};
}

// Brings the journal to the current schema, in one writing transaction; another process may have done
// it meanwhile, so the file is looked at again inside the transaction.
void migrate(const QSqlDatabase& database)
{
    if (examine(database).version == SendJournal::schemaVersion())
        return;
    run(database, u"BEGIN IMMEDIATE"_s);
    try
    {
        const Found found = examine(database);
        for (int version = found.version; version < SendJournal::schemaVersion(); ++version)
        {
            for (const QString& statement : migrations.at(version))
                run(database, statement);
        }
        run(database, u"PRAGMA application_id = "_s % QString::number(applicationId));
        run(database, u"PRAGMA user_version = "_s % QString::number(SendJournal::schemaVersion()));
        run(database, u"COMMIT"_s);
    }
    catch (...)
    {
        QSqlQuery(database).exec(u"ROLLBACK"_s);
        throw;
    }
}

// A journal file that is missing is made here, readable by its owner only: it lists the user's
// recipients.
void prepareFile(const QString& path)
{
    switch (StoreFile::kindOf(path))
    {
    case StoreFile::Kind::regular:
        return;
    case StoreFile::Kind::danglingLink:
    case StoreFile::Kind::other:
        throw SendJournalException(StoreFile::notRegularText(what, path));
    case StoreFile::Kind::missing:
        break;
    }
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        throw SendJournalException(StoreFile::unwritableText(what, path, u"Ordner fehlt"_s));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
        !file.exists())
        throw SendJournalException(StoreFile::unwritableText(what, path, file.errorString()));
}

// Opens the journal ready for use: WAL mode, the current schema. The file is looked at before anything
// is written to it, WAL mode included: a file of another program stays as it was.
void open(const Connection& connection)
{
    const QSqlDatabase database = connection.database();
    examine(database);
    run(database, u"PRAGMA journal_mode = WAL"_s);
    run(database, u"PRAGMA foreign_keys = ON"_s);
    migrate(database);
}

QString setAsideName(const QString& path)
{
    const QString base =
        path % u".beschaedigt-"_s % QDateTime::currentDateTimeUtc().toString(u"yyyyMMdd'T'HHmmss'Z'"_s);
    QString name = base;
    for (int n = 2; QFileInfo::exists(name) || QFileInfo::exists(name % u"-wal"_s); ++n)
        name = base % u'-' % QString::number(n);
    return name;
}

QString isoUtc(const QDateTime& time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

QString isoWithOffset(const QDateTime& time)
{
    return time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

// A text for a column that takes no NULL: Qt binds a null QString as NULL.
QString text(const QString& value)
{
    return value.isNull() ? QString(u""_s) : value;
}

QDateTime fromIso(const QString& text)
{
    return QDateTime::fromString(text, Qt::ISODateWithMs);
}
} // namespace

QString SendJournalException::toString() const
{
    return _message;
}

SendJournal::SendJournal(QString path) : _path(std::move(path)) {}

QString SendJournal::pathBeside(const QString& settingsPath)
{
    return QFileInfo(settingsPath).dir().filePath(QStringLiteral("journal.sqlite"));
}

QString SendJournal::pathOf(const Config* config)
{
    return config ? pathBeside(config->settingsPath()) : QString();
}

int SendJournal::schemaVersion()
{
    return int(migrations.size());
}

namespace {
// Moves a file that is no usable journal out of the way, under a lock that every process takes for it:
// a process that found the same file unusable must not move the new journal another one has started
// meanwhile. Under the lock the file is looked at once more, and left alone when it is usable after all.
void setAside(const QString& path, const QString& reason, std::chrono::milliseconds busyTimeout)
{
    QLockFile lock(path % u".lock"_s);
    if (!lock.tryLock(int(busyTimeout.count())))
        throw SendJournalException(what % u' ' % path % u" ist unbrauchbar (" % reason %
                                   u") und kann gerade nicht beiseitegelegt werden."_s);
    try
    {
        const Connection connection(path, busyTimeout);
        const QSqlDatabase database = connection.database();
        examine(database);
        QSqlQuery check = run(database, u"PRAGMA quick_check"_s);
        if (check.next() && check.value(0).toString() == u"ok")
            return;
    }
    catch (const Unusable&)
    {
    }
    const QString target = setAsideName(path);
    QFile journal(path);
    if (!journal.rename(target))
        throw SendJournalException(what % u' ' % path % u" ist unbrauchbar (" % reason %
                                   u") und kann nicht beiseitegelegt werden: " % journal.errorString());
    for (const QString& side : {u"-wal"_s, u"-shm"_s})
    {
        if (QFileInfo::exists(path % side))
            QFile::rename(path % side, target % side);
    }
    Log::w(u"Send journal "_s % path % u" is unusable (" % reason % u"), set aside as " % target %
           u"; a new journal starts.");
}

// Runs `operation` on the journal; a file found unusable on the way is set aside once and the operation
// run again on a new journal.
template <typename Operation>
auto withJournal(const QString& path, std::chrono::milliseconds busyTimeout, Operation operation)
{
    for (bool retried = false;; retried = true)
    {
        QString reason;
        try
        {
            prepareFile(path);
            const Connection connection(path, busyTimeout);
            open(connection);
            return operation(connection.database());
        }
        catch (const Unusable& unusable)
        {
            if (retried)
                throw SendJournalException(what % u' ' % path % u" ist unbrauchbar: " % unusable.reason);
            reason = unusable.reason;
        }
        setAside(path, reason, busyTimeout);
    }
}
} // namespace

void SendJournal::add(const JournalEntry& entry) const
{
    withJournal(_path, _busyTimeout, [&entry](const QSqlDatabase& database) {
        const SubmittedJob& job = entry.job;
        run(database, u"BEGIN IMMEDIATE"_s);
        try
        {
            QSqlQuery insert(database);
            insert.prepare(u"INSERT INTO entries (job_id, account_name, title, submitted_at, send_time, "
                           "document_name, document_size, page_count, document_sha256) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"_s);
            insert.addBindValue(text(job.jobId));
            insert.addBindValue(text(entry.accountName));
            insert.addBindValue(text(job.title));
            insert.addBindValue(isoUtc(entry.submittedAt));
            insert.addBindValue(isoWithOffset(job.sendTime));
            insert.addBindValue(text(job.documentName));
            insert.addBindValue(job.documentSize);
            insert.addBindValue(job.pageCount ? QVariant(*job.pageCount) : QVariant(QMetaType::fromType<int>()));
            insert.addBindValue(job.documentSha256);
            run(insert);
            const qint64 id = insert.lastInsertId().toLongLong();
            QSqlQuery recipient(database);
            recipient.prepare(u"INSERT INTO recipients (entry_id, position, fax_number, name) VALUES (?, ?, ?, ?)"_s);
            for (qsizetype i = 0; i < job.recipients.size(); ++i)
            {
                recipient.bindValue(0, id);
                recipient.bindValue(1, qint64(i));
                recipient.bindValue(2, text(job.recipients.at(i).faxNumber));
                recipient.bindValue(3, text(job.recipients.at(i).name));
                run(recipient);
            }
            run(database, u"COMMIT"_s);
        }
        catch (...)
        {
            QSqlQuery(database).exec(u"ROLLBACK"_s);
            throw;
        }
    });
}

namespace {
// The entries the query selects (their columns as in the table, with their row id first), each with its
// recipients.
QList<JournalEntry> read(const QSqlDatabase& database, const QString& condition, const QString& value)
{
    // One read transaction, so that entries and recipients are read from the same state.
    run(database, u"BEGIN"_s);
    QList<JournalEntry> entries;
    try
    {
        QSqlQuery query(database);
        query.setForwardOnly(true);
        query.prepare(u"SELECT id, job_id, account_name, title, submitted_at, send_time, document_name, "
                      "document_size, page_count, document_sha256 FROM entries "_s %
                      condition % u" ORDER BY submitted_at DESC, id DESC"_s);
        if (!value.isNull())
            query.addBindValue(value);
        run(query);
        QList<qint64> ids;
        while (query.next())
        {
            JournalEntry entry;
            ids.append(query.value(0).toLongLong());
            entry.job.jobId = query.value(1).toString();
            entry.accountName = query.value(2).toString();
            entry.job.title = query.value(3).toString();
            entry.submittedAt = fromIso(query.value(4).toString());
            entry.job.sendTime = fromIso(query.value(5).toString());
            entry.job.documentName = query.value(6).toString();
            entry.job.documentSize = query.value(7).toLongLong();
            if (!query.value(8).isNull())
                entry.job.pageCount = query.value(8).toInt();
            entry.job.documentSha256 = query.value(9).toByteArray();
            entries.append(entry);
        }
        if (query.lastError().isValid())
            fail(query.lastError());

        QSqlQuery recipients(database);
        recipients.setForwardOnly(true);
        recipients.prepare(u"SELECT fax_number, name FROM recipients WHERE entry_id = ? ORDER BY position"_s);
        for (qsizetype i = 0; i < entries.size(); ++i)
        {
            recipients.bindValue(0, ids.at(i));
            run(recipients);
            while (recipients.next())
                entries[i].job.recipients.append({recipients.value(0).toString(), recipients.value(1).toString()});
        }
        run(database, u"COMMIT"_s);
    }
    catch (...)
    {
        QSqlQuery(database).exec(u"ROLLBACK"_s);
        throw;
    }
    return entries;
}
} // namespace

QList<JournalEntry> SendJournal::entries() const
{
    return withJournal(_path, _busyTimeout, [](const QSqlDatabase& database) { return read(database, {}, {}); });
}

std::optional<JournalEntry> SendJournal::find(const QString& jobId) const
{
    const QList<JournalEntry> found = withJournal(_path, _busyTimeout, [&jobId](const QSqlDatabase& database) {
        return read(database, u"WHERE job_id = ?"_s, jobId);
    });
    if (found.isEmpty())
        return std::nullopt;
    return found.first();
}
