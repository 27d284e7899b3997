#pragma once

#include "contacts/contact.h"
#include "providers/sqlite_store.h"

#include <QList>
#include <QString>

#include <chrono>
#include <optional>

class Config;

// The user's own contacts, kept in an SQLite database beside the account store ("contacts.sqlite") and
// shared by every window and process as SqliteStore says (a damaged file set aside as
// "contacts.sqlite.beschaedigt-{UTC time}"). A fax number is there once: numbers are compared in the
// form RecipientRules::comparableNumber gives. The operations take as long as the disk and a queued
// writer take: not for the event loop's thread. Failures throw SqliteStoreException.
class ContactStore
{
public:
    explicit ContactStore(QString path);

    // The store that belongs to the account store at `settingsPath`: in the same folder.
    static QString pathBeside(const QString& settingsPath);
    // The store of the program's account store `config`; the empty path without one.
    static QString pathOf(const Config* config);
    static int schemaVersion();
    // "Die Faxnummer {number} gehört schon zu {shown name}."
    static QString takenText(const QString& number, const std::optional<Contact>& owner);

    const QString& path() const { return _path; }
    void setBusyTimeout(std::chrono::milliseconds timeout) { _busyTimeout = timeout; }

    // Every contact, by shown name (case aside), then by number.
    QList<Contact> all() const;
    // The contact whose number is `number` in comparable form; absent when there is none.
    std::optional<Contact> findNumber(const QString& number) const;

    // What adding does to a contact.
    enum class Added
    {
        added,
        // Its number is there already (in comparable form): nothing is stored.
        alreadyThere,
    };
    // Adds the contact (its id and times are the store's). Returns what became of it.
    Added add(const Contact& contact) const;
    // Adds the contacts whose numbers are not there yet, in one transaction, in their order (a number twice
    // among them: the first). Returns how many were added.
    int addAll(const QList<Contact>& contacts) const;
    // Writes name, company and number of the stored contact `contact.id`. Fails when the number is another
    // contact's already (takenText) or the contact is gone.
    void update(const Contact& contact) const;
    // Removes the contact; false when it was gone already.
    bool remove(qint64 id) const;
    // Removes the contact with the number (comparable form); false when there is none.
    bool removeNumber(const QString& number) const;

private:
    QString _path;
    std::chrono::milliseconds _busyTimeout{10000};
};
