#pragma once

#include "vezOre/models/address.h"

#include <QDateTime>
#include <QString>

// One of the user's own contacts: a fax number with the name and company it belongs to.
struct Contact
{
    // The store's key; 0 for a contact not stored yet.
    qint64 id = 0;
    // The person's name as the address book shows it ("Nachname, Vorname"); empty for a company alone.
    QString name;
    QString company;
    // In the form the number rule takes (RecipientRules::normalizedNumber).
    QString faxNumber;
    // When the contact was stored and last changed, in UTC; invalid for a contact not stored yet.
    QDateTime created;
    QDateTime changed;

    // The name shown in lists: the person's name, else the company.
    QString shownName() const { return name.isEmpty() ? company : name; }

    // The contact as an address of the address book and the type-ahead: its shown name, number, company.
    Address toAddress() const;
    // Whether the contact matches what the user typed: the text within its shown name or company (case
    // aside), or, written as a number, within its number (compared in comparable form).
    bool matches(const QString& text) const;

    // "Nachname, Vorname" from the parts of a name; either part alone when the other is empty.
    static QString nameOf(const QString& familyName, const QString& givenName);
};
