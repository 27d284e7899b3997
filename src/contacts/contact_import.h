#pragma once

#include "contacts/contact.h"
#include "contacts/contact_file.h"

#include <QList>
#include <QString>

// What importing a file of contacts would do, before anything is stored: the contacts to add (numbers in
// the form the number rule takes) and the entries that are skipped, with their reasons: "keine
// Faxnummer", "ungültige Faxnummer „{number}“" (the number's refusal), "schon vorhanden" (the number is
// stored already, or came earlier in the file, in comparable form).
struct ContactImport
{
    struct Skipped
    {
        // "Zeile {k}" or "Kontakt {k}".
        QString entry;
        QString reason;
        bool alreadyThere = false;
    };

    QList<Contact> toImport;
    // In the file's order.
    QList<Skipped> skipped;

    int alreadyThere() const;
    // The skipped entries that are not "schon vorhanden".
    int refused() const;
    // "Importiert: {n}, übersprungen: {m}, schon vorhanden: {d}", with n the contacts to add.
    QString summary() const;

    static ContactImport plan(const ContactFile& file, const QList<Contact>& stored);
};

// The user's contacts written for other programs: vCard 4.0, or CSV (UTF-8 with byte order mark, comma,
// the columns "Name", "Firma", "Fax"), both read back by ContactFile.
namespace ContactExport {
QByteArray vCards(const QList<Contact>& contacts);
QByteArray csv(const QList<Contact>& contacts);
// Writes the contacts to `path`, as vCards for a name ending in ".vcf", as CSV for ".csv" (case aside);
// the file is replaced only when complete. Fails with an Exception naming the path and reason; a path with
// another ending is refused before anything is written.
void save(const QList<Contact>& contacts, const QString& path);
} // namespace ContactExport
