/*
 * Keeps contacts in one SQLite table and leaves it to the table's unique comparable number to
 * decide what counts as a duplicate. Each database operation makes its own SqliteStore from the
 * path and busy timeout and passes a lambda to its read() or write(), so a ContactStore holds no
 * connection between calls. Results leave the lambdas through captured variables. Inserts go
 * through Inserter, which both add() and addAll() use, and rows come back through contactOf().
 */
#include "contacts/contact_store.h"

#include "providers/config.h"
#include "rules/recipient_rules.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

using namespace Qt::StringLiterals;
using namespace SqliteStatements;

namespace {
// schemaVersion() is the length of the migration list, so one more step there raises the version.
// The table keeps fax_number as given and comparable_number beside it for lookups; the UNIQUE on
// the latter is what makes inserts skip a known number.
const SqliteStore::Kind kind{
    u"Die Kontaktliste"_s,
    u"Contact store"_s,
    // "BrKt"
    0x42724b74,
    {
        {
            u"CREATE TABLE contacts (id INTEGER PRIMARY KEY, name TEXT NOT NULL, company TEXT NOT NULL, "
            "fax_number TEXT NOT NULL, comparable_number TEXT NOT NULL UNIQUE, created_at TEXT NOT NULL, "
            "changed_at TEXT NOT NULL)"_s,
        },
    }};

// Written in UTC with milliseconds; contactOf() parses the same format, so the two must change
// together.
QString isoUtc(const QDateTime& time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

// Reads by position, so the order here must match `columns`; a column put in the middle there
// would shift the values after it.
Contact contactOf(const QSqlQuery& query)
{
    Contact contact;
    contact.id = query.value(0).toLongLong();
    contact.name = query.value(1).toString();
    contact.company = query.value(2).toString();
    contact.faxNumber = query.value(3).toString();
    contact.created = QDateTime::fromString(query.value(4).toString(), Qt::ISODateWithMs);
    contact.changed = QDateTime::fromString(query.value(5).toString(), Qt::ISODateWithMs);
    return contact;
}

const QString columns = u"id, name, company, fax_number, created_at, changed_at"_s;

// Inserts contacts unless their number is there, `rows` contacts a statement: one statement prepared for
// all of them, and a long list in few steps.
class Inserter
{
public:
    // The row count is fixed in the statement's text, so an Inserter serves only batches of
    // exactly that size. The time is taken once, which gives its rows the same created and changed
    // times. OR IGNORE passes over NOT NULL violations as well as duplicates, so a row with a NULL
    // would vanish without an error.
    Inserter(const QSqlDatabase& database, qsizetype rows)
        : _query(database), _rows(rows), _now(isoUtc(QDateTime::currentDateTimeUtc()))
    {
        QString statement = u"INSERT OR IGNORE INTO contacts (name, company, fax_number, comparable_number, "
                            "created_at, changed_at) VALUES "_s;
        for (qsizetype row = 0; row < rows; ++row)
            statement += row == 0 ? u"(?, ?, ?, ?, ?, ?)"_s : u", (?, ?, ?, ?, ?, ?)"_s;
        _query.prepare(statement);
    }

    // The contacts from `first` on, as many as the statement takes; the number inserted.
    int insert(const Contact* first)
    {
        // `first` must point to at least `_rows` contacts in a row in memory. Each takes six
        // placeholders, so the third contact (row 2) binds positions 12 to 17.
        for (qsizetype row = 0; row < _rows; ++row)
        {
            const Contact& contact = first[row];
            const int at = int(row * 6);
            _query.bindValue(at, text(contact.name));
            _query.bindValue(at + 1, text(contact.company));
            _query.bindValue(at + 2, text(contact.faxNumber));
            _query.bindValue(at + 3, RecipientRules::comparableNumber(contact.faxNumber));
            _query.bindValue(at + 4, _now);
            _query.bindValue(at + 5, _now);
        }
        run(_query);
        // Ignored rows are not counted, so this is the number of contacts really new.
        return _query.numRowsAffected();
    }

private:
    QSqlQuery _query;
    qsizetype _rows;
    QString _now;
};
} // namespace

ContactStore::ContactStore(QString path) : _path(std::move(path)) {}

QString ContactStore::pathBeside(const QString& settingsPath)
{
    return QFileInfo(settingsPath).dir().filePath(u"contacts.sqlite"_s);
}

QString ContactStore::pathOf(const Config* config)
{
    return config ? pathBeside(config->settingsPath()) : QString();
}

QString ContactStore::takenText(const QString& number, const std::optional<Contact>& owner)
{
    return u"Die Faxnummer "_s % number % u" gehört schon zu " % (owner ? owner->shownName() : QString()) % u'.';
}

int ContactStore::schemaVersion()
{
    return int(kind.migrations.size());
}

QList<Contact> ContactStore::all() const
{
    QList<Contact> contacts;
    SqliteStore(_path, kind, _busyTimeout).read([&contacts](const QSqlDatabase& database) {
        QSqlQuery query(database);
        // Rows are read once from front to back, so Qt need not cache them.
        query.setForwardOnly(true);
        query.prepare(u"SELECT "_s % columns % u" FROM contacts"_s);
        run(query);
        while (query.next())
            contacts.append(contactOf(query));
        // next() returns false at the end and on an error alike; without this check a read that
        // broke off would pass for a complete, shorter list.
        if (query.lastError().isValid())
            fail(query.lastError());
    });
    // Sorted here, as German sorts: SQLite's NOCASE knows ASCII only, and "Ärzte" belongs beside "Arzt".
    QCollator collator(QLocale(QLocale::German, QLocale::Germany));
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(contacts.begin(), contacts.end(), [&collator](const Contact& a, const Contact& b) {
        const int byName = collator.compare(a.shownName(), b.shownName());
        // Contacts with equal names are ordered by number, so the list's order does not depend on
        // how the rows arrive.
        return byName != 0 ? byName < 0 : a.faxNumber < b.faxNumber;
    });
    return contacts;
}

std::optional<Contact> ContactStore::findNumber(const QString& number) const
{
    std::optional<Contact> found;
    SqliteStore(_path, kind, _busyTimeout).read([&found, &number](const QSqlDatabase& database) {
        QSqlQuery query(database);
        query.prepare(u"SELECT "_s % columns % u" FROM contacts WHERE comparable_number = ?"_s);
        query.addBindValue(RecipientRules::comparableNumber(number));
        run(query);
        // The unique column allows one match at most, so a single step is enough.
        if (query.next())
            found = contactOf(query);
    });
    return found;
}

ContactStore::Added ContactStore::add(const Contact& contact) const
{
    bool added = false;
    SqliteStore(_path, kind, _busyTimeout).write([&](const QSqlDatabase& database) {
        // The insert itself finds out whether the number is there. A separate lookup beforehand is
        // not needed, and the affected count of 1 or 0 gives the answer.
        added = Inserter(database, 1).insert(&contact) > 0;
    });
    return added ? Added::added : Added::alreadyThere;
}

int ContactStore::addAll(const QList<Contact>& contacts) const
{
    int added = 0;
    SqliteStore(_path, kind, _busyTimeout).write([&](const QSqlDatabase& database) {
        // Reset inside the lambda, so the count starts afresh whenever the lambda runs.
        added = 0;
        constexpr qsizetype rowsAStep = 100;
        // Integer division rounds down to full batches: 250 contacts give 200, inserted by one
        // statement run twice, and the other 50 get a statement of their own below. A larger batch
        // must stay within SQLite's limit on bound values, at six for each contact.
        const qsizetype whole = contacts.size() / rowsAStep * rowsAStep;
        if (whole > 0)
        {
            Inserter inserter(database, rowsAStep);
            for (qsizetype at = 0; at < whole; at += rowsAStep)
                added += inserter.insert(contacts.data() + at);
        }
        if (whole < contacts.size())
            added += Inserter(database, contacts.size() - whole).insert(contacts.data() + whole);
    });
    return added;
}

void ContactStore::update(const Contact& contact) const
{
    SqliteStore(_path, kind, _busyTimeout).write([&contact](const QSqlDatabase& database) {
        const QString comparable = RecipientRules::comparableNumber(contact.faxNumber);
        QSqlQuery other(database);
        // Leaves out the contact's own row, so changing only its name or the spelling of its
        // number is no conflict. Asking before the UPDATE allows a message that names the owner,
        // where the UNIQUE constraint would give just a database error.
        other.prepare(u"SELECT name, company FROM contacts WHERE comparable_number = ? AND id != ?"_s);
        other.addBindValue(comparable);
        other.addBindValue(contact.id);
        run(other);
        if (other.next())
        {
            // A contact without a name is called by its company.
            const QString owner =
                other.value(0).toString().isEmpty() ? other.value(1).toString() : other.value(0).toString();
            throw SqliteStoreException(u"Die Faxnummer "_s % contact.faxNumber % u" gehört schon zu " % owner % u'.');
        }
        QSqlQuery query(database);
        query.prepare(u"UPDATE contacts SET name = ?, company = ?, fax_number = ?, comparable_number = ?, "
                      "changed_at = ? WHERE id = ?"_s);
        query.addBindValue(text(contact.name));
        query.addBindValue(text(contact.company));
        query.addBindValue(text(contact.faxNumber));
        query.addBindValue(comparable);
        query.addBindValue(isoUtc(QDateTime::currentDateTimeUtc()));
        query.addBindValue(contact.id);
        run(query);
        // SQLite counts a matched row even when its values stay the same, so zero means that no
        // row has this id any more.
        if (query.numRowsAffected() == 0)
            throw SqliteStoreException(u"Der Kontakt wurde inzwischen gelöscht."_s);
    });
}

bool ContactStore::remove(qint64 id) const
{
    bool removed = false;
    SqliteStore(_path, kind, _busyTimeout).write([&](const QSqlDatabase& database) {
        QSqlQuery query(database);
        query.prepare(u"DELETE FROM contacts WHERE id = ?"_s);
        query.addBindValue(id);
        run(query);
        // Deleting an id that is not there is no SQL error; only the affected count tells the two
        // cases apart.
        removed = query.numRowsAffected() > 0;
    });
    return removed;
}

bool ContactStore::removeNumber(const QString& number) const
{
    bool removed = false;
    SqliteStore(_path, kind, _busyTimeout).write([&](const QSqlDatabase& database) {
        QSqlQuery query(database);
        query.prepare(u"DELETE FROM contacts WHERE comparable_number = ?"_s);
        // Converted just as on insert, so the number is found even when it is spelled differently
        // from the stored one, as long as both have the same comparable form.
        query.addBindValue(RecipientRules::comparableNumber(number));
        run(query);
        removed = query.numRowsAffected() > 0;
    });
    return removed;
}
