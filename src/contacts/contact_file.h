#pragma once

#include "contacts/contact.h"
#include "utils/exception.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

// A file of contacts as another program wrote it: vCards (2.1, 3.0 and 4.0) or a CSV export with a header
// row (Outlook in German or English, Thunderbird, or plain "Name" and "Fax" columns). Only fax numbers are
// taken; a card or row with several gives one contact each.
struct ContactFile
{
    enum class Format
    {
        vCard,
        csv,
    };

    // An entry of the file: a card (counted from 1) or a row (the line it starts on).
    struct Entry
    {
        int number = 0;
        // The contact, with the number as the file writes it (not normalized yet).
        Contact contact;
    };
    // An entry that gives no contact, and why: "keine Faxnummer".
    struct Skipped
    {
        int number = 0;
        QString reason;
    };

    // The most entries (cards or rows) a file may hold, and the most bytes.
    static constexpr int maximumEntries = 100000;
    static constexpr qint64 maximumBytes = 50 * 1024 * 1024;

    Format format = Format::vCard;
    QList<Entry> entries;
    QList<Skipped> skipped;

    // "Kontakt {k}" for a card, "Zeile {k}" for a row.
    QString entryName(int number) const;

    // Reads the file's bytes; fails with ContactFileRefusal (its reason without the file's path) for a file
    // that is empty, neither vCards nor a CSV export with a known fax column, or holds more than
    // maximumEntries entries.
    static ContactFile read(QByteArrayView bytes);
    // The two forms alone (what read() chooses between).
    static ContactFile readVCards(QByteArrayView bytes);
    static ContactFile readCsv(QByteArrayView bytes);
    // The same for the file at `path`, also refusing one that cannot be read or is larger than
    // maximumBytes; the message names the path.
    static ContactFile readFile(const QString& path);
};

// A file that is no usable file of contacts; the message says why.
class ContactFileRefusal : public Exception
{
public:
    using Exception::Exception;
};

// Text of a file whose encoding is not declared: UTF-8 (a byte order mark aside) when it is valid UTF-8,
// else Windows-1252, as Windows programs write it.
QString decodeContactText(QByteArrayView bytes);
