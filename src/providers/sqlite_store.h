#pragma once

#include "utils/exception.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

class QSqlDatabase;
class QSqlError;
class QSqlQuery;

// A store file of this system that could not be opened, read or written; the message names the reason.
class SqliteStoreException : public Exception
{
public:
    using Exception::Exception;
    QString toString() const override;
};

// One of the user's SQLite files of this system (the send journal, the contacts), as every window of the
// program and every brevimo-cli process uses it at the same time: each operation opens its own connection
// (named uniquely, so any thread may run one), the database is in WAL mode with a busy timeout, and a
// writing operation runs in one IMMEDIATE transaction, so that writers queue up instead of failing or
// losing each other's work. A missing file is made readable by its owner only.
//
// The file carries the store's application id and its schema version (user_version); a file of an older
// version is brought up to date step by step from the first version on. A file that is not a database, is
// damaged, belongs to something else or comes from a newer version of the program is never written to:
// it is set aside under the name "{file}.beschaedigt-{UTC time}" (its -wal and -shm files with it), the
// move is logged, and a new file starts in its place. A file that cannot be opened at all (no rights, a
// folder or a link in its place) fails the operation and stays where it is.
//
// The operations take as long as the disk and a queued writer take: not for the event loop's thread.
class SqliteStore
{
public:
    struct Kind
    {
        // The store as the messages name it, e.g. "Das Sendeprotokoll".
        QString what;
        // The store as the log names it, e.g. "Send journal".
        QString logName;
        // Tells this store's files from any other SQLite file.
        qint32 applicationId = 0;
        // The steps from one schema version to the next; step i leads from version i to version i + 1.
        QList<QStringList> migrations;
    };

    SqliteStore(QString path, const Kind& kind, std::chrono::milliseconds busyTimeout);

    // Runs `operation` on the open store (current schema, WAL mode); a file found unusable on the way is
    // set aside once and the operation run again on a new file. Fails with SqliteStoreException.
    void use(const std::function<void(const QSqlDatabase&)>& operation) const;
    // The same inside one writing transaction, committed when `operation` returns and rolled back when it
    // throws.
    void write(const std::function<void(const QSqlDatabase&)>& operation) const;
    // The same inside one reading transaction: what it reads comes from one state of the store.
    void read(const std::function<void(const QSqlDatabase&)>& operation) const;

    // The schema version this program writes.
    int schemaVersion() const { return int(_kind.migrations.size()); }

private:
    QString _path;
    const Kind& _kind;
    std::chrono::milliseconds _busyTimeout;
};

// Statements on a store's connection. A failure throws SqliteStoreException; one that shows the file
// damaged throws what SqliteStore takes as the reason to set the file aside.
namespace SqliteStatements {
QSqlQuery run(const QSqlDatabase& database, const QString& statement);
void run(QSqlQuery& query);
[[noreturn]] void fail(const QSqlError& error);
// A text for a column that takes no NULL: Qt binds a null QString as NULL.
QString text(const QString& value);
} // namespace SqliteStatements
