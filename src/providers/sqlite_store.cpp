#include "providers/sqlite_store.h"

#include "platform/store_file.h"
#include "utils/log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <atomic>

using namespace Qt::StringLiterals;

namespace {
// A file that must not be used as the store; `reason` says why.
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

qint64 number(const QSqlDatabase& database, const QString& statement)
{
    QSqlQuery query = SqliteStatements::run(database, statement);
    if (!query.next())
        SqliteStatements::fail(query.lastError());
    return query.value(0).toLongLong();
}

// One connection of its own, closed and removed when it goes.
class Connection
{
public:
    Connection(const QString& path, std::chrono::milliseconds busyTimeout)
        : _name(u"sqlite-store-"_s % QString::number(counter.fetch_add(1)))
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(u"QSQLITE"_s, _name);
        database.setDatabaseName(path);
        database.setConnectOptions(u"QSQLITE_BUSY_TIMEOUT="_s % QString::number(busyTimeout.count()));
        if (!database.open())
        {
            const QSqlError error = database.lastError();
            database = QSqlDatabase();
            QSqlDatabase::removeDatabase(_name);
            SqliteStatements::fail(error);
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

// The schema version of a file of the store; 0 for an empty file. Throws Unusable for a file that is no
// store of this kind or one of a newer version.
int examine(const QSqlDatabase& database, const SqliteStore::Kind& kind)
{
    const qint64 id = number(database, u"PRAGMA application_id"_s);
    const qint64 version = number(database, u"PRAGMA user_version"_s);
    const qint64 objects = number(database, u"SELECT count(*) FROM sqlite_master"_s);
    if (id == 0 && version == 0 && objects == 0)
        return 0;
    if (id != kind.applicationId)
        throw Unusable{u"eine fremde Datenbank"_s};
    if (version > kind.migrations.size())
        throw Unusable{u"Schemaversion "_s % QString::number(version) % u" ist neuer als diese Programmversion"_s};
    return int(version);
}

// Brings the file to the current schema, in one writing transaction; another process may have done it
// meanwhile, so the file is looked at again inside the transaction.
void migrate(const QSqlDatabase& database, const SqliteStore::Kind& kind)
{
    const int current = int(kind.migrations.size());
    if (examine(database, kind) == current)
        return;
    SqliteStatements::run(database, u"BEGIN IMMEDIATE"_s);
    try
    {
        for (int version = examine(database, kind); version < current; ++version)
        {
            for (const QString& statement : kind.migrations.at(version))
                SqliteStatements::run(database, statement);
        }
        SqliteStatements::run(database, u"PRAGMA application_id = "_s % QString::number(kind.applicationId));
        SqliteStatements::run(database, u"PRAGMA user_version = "_s % QString::number(current));
        SqliteStatements::run(database, u"COMMIT"_s);
    }
    catch (...)
    {
        QSqlQuery(database).exec(u"ROLLBACK"_s);
        throw;
    }
}

// A file that is missing is made here, readable by its owner only: the stores hold the user's contacts
// and recipients.
void prepareFile(const QString& path, const SqliteStore::Kind& kind)
{
    switch (StoreFile::kindOf(path))
    {
    case StoreFile::Kind::regular:
        return;
    case StoreFile::Kind::danglingLink:
    case StoreFile::Kind::other:
        throw SqliteStoreException(StoreFile::notRegularText(kind.what, path));
    case StoreFile::Kind::missing:
        break;
    }
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        throw SqliteStoreException(StoreFile::unwritableText(kind.what, path, u"Ordner fehlt"_s));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
        !file.exists())
        throw SqliteStoreException(StoreFile::unwritableText(kind.what, path, file.errorString()));
}

// Opens the store ready for use: WAL mode, the current schema. The file is looked at before anything is
// written to it, WAL mode included: a file of another program stays as it was.
void open(const Connection& connection, const SqliteStore::Kind& kind)
{
    const QSqlDatabase database = connection.database();
    examine(database, kind);
    SqliteStatements::run(database, u"PRAGMA journal_mode = WAL"_s);
    SqliteStatements::run(database, u"PRAGMA foreign_keys = ON"_s);
    migrate(database, kind);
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

// Moves a file that is no usable store out of the way, under a lock that every process takes for it: a
// process that found the same file unusable must not move the new file another one has started meanwhile.
// Under the lock the file is looked at once more, and left alone when it is usable after all.
void setAside(const QString& path, const SqliteStore::Kind& kind, const QString& reason,
              std::chrono::milliseconds busyTimeout)
{
    QLockFile lock(path % u".lock"_s);
    if (!lock.tryLock(int(busyTimeout.count())))
        throw SqliteStoreException(kind.what % u' ' % path % u" ist unbrauchbar (" % reason %
                                   u") und kann gerade nicht beiseitegelegt werden."_s);
    try
    {
        const Connection connection(path, busyTimeout);
        const QSqlDatabase database = connection.database();
        examine(database, kind);
        QSqlQuery check = SqliteStatements::run(database, u"PRAGMA quick_check"_s);
        if (check.next() && check.value(0).toString() == u"ok")
            return;
    }
    catch (const Unusable&)
    {
    }
    const QString target = setAsideName(path);
    QFile store(path);
    if (!store.rename(target))
        throw SqliteStoreException(kind.what % u' ' % path % u" ist unbrauchbar (" % reason %
                                   u") und kann nicht beiseitegelegt werden: " % store.errorString());
    for (const QString& side : {u"-wal"_s, u"-shm"_s})
    {
        if (QFileInfo::exists(path % side))
            QFile::rename(path % side, target % side);
    }
    Log::w(kind.logName % u' ' % path % u" is unusable (" % reason % u"), set aside as " % target %
           u"; a new one starts.");
}

// Runs the statements of `operation` inside a transaction begun with `begin`.
void inTransaction(const QSqlDatabase& database, const QString& begin,
                   const std::function<void(const QSqlDatabase&)>& operation)
{
    SqliteStatements::run(database, begin);
    try
    {
        operation(database);
        SqliteStatements::run(database, u"COMMIT"_s);
    }
    catch (...)
    {
        QSqlQuery(database).exec(u"ROLLBACK"_s);
        throw;
    }
}
} // namespace

QString SqliteStoreException::toString() const
{
    return _message;
}

namespace SqliteStatements {
void fail(const QSqlError& error)
{
    if (isDamage(error))
        throw Unusable{error.text()};
    throw SqliteStoreException(error.text());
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

QString text(const QString& value)
{
    return value.isNull() ? QString(u""_s) : value;
}
} // namespace SqliteStatements

SqliteStore::SqliteStore(QString path, const Kind& kind, std::chrono::milliseconds busyTimeout)
    : _path(std::move(path)), _kind(kind), _busyTimeout(busyTimeout)
{
}

void SqliteStore::use(const std::function<void(const QSqlDatabase&)>& operation) const
{
    for (bool retried = false;; retried = true)
    {
        QString reason;
        try
        {
            prepareFile(_path, _kind);
            const Connection connection(_path, _busyTimeout);
            open(connection, _kind);
            operation(connection.database());
            return;
        }
        catch (const Unusable& unusable)
        {
            if (retried)
                throw SqliteStoreException(_kind.what % u' ' % _path % u" ist unbrauchbar: " % unusable.reason);
            reason = unusable.reason;
        }
        setAside(_path, _kind, reason, _busyTimeout);
    }
}

void SqliteStore::write(const std::function<void(const QSqlDatabase&)>& operation) const
{
    use([&operation](const QSqlDatabase& database) { inTransaction(database, u"BEGIN IMMEDIATE"_s, operation); });
}

void SqliteStore::read(const std::function<void(const QSqlDatabase&)>& operation) const
{
    use([&operation](const QSqlDatabase& database) { inTransaction(database, u"BEGIN"_s, operation); });
}
