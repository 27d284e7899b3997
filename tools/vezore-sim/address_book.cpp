/*
 * Keeps addresses in memory in the order they were added and finds them by text or by the bare
 * digits of a fax number. A search trims the query, decides whether it looks like a phone number,
 * tests each entry and sorts only the copies it returns, so the stored order stays as it was.
 */
#include "address_book.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace VezOreSim {

namespace {
QString digitsOf(const QString& text)
{
    QString digits;
    for (const QChar c : text)
    {
        if (c.isDigit())
            digits.append(c);
    }
    return digits;
}

bool matches(const SimAddress& entry, const QString& query, const QString& queryDigits)
{
    for (const QString* field : {&entry.name, &entry.firstName, &entry.company, &entry.faxNumber})
    {
        if (field->contains(query, Qt::CaseInsensitive))
            return true;
    }
    // An empty text occurs in every string, so without the first test a query such as "-" would
    // find every entry.
    return !queryDigits.isEmpty() && digitsOf(entry.faxNumber).contains(queryDigits);
}
} // namespace

int AddressBook::add(SimAddress address)
{
    address.id = _nextId++;
    _entries.append(std::move(address));
    return _entries.constLast().id;
}

QList<SimAddress> AddressBook::search(const QString& query, bool sortByName) const
{
    const QString trimmed = query.trimmed();
    // Only a query made of digits and the usual separators of a phone number is compared digit by digit.
    static const QString separators = u" +-/()"_s;
    const bool numberLike =
        std::all_of(trimmed.cbegin(), trimmed.cend(), [](QChar c) { return c.isDigit() || separators.contains(c); });
    // "4302 2009" becomes "43022009", which occurs in "0211 4302-2009" once that too is reduced to
    // digits.
    const QString queryDigits = numberLike ? digitsOf(trimmed) : QString();

    QList<SimAddress> found;
    for (const SimAddress& entry : _entries)
    {
        if (trimmed.isEmpty() || matches(entry, trimmed, queryDigits))
            found.append(entry);
    }
    if (sortByName)
    {
        // German order: "Ä" sorts with "A", not after "Z".
        QCollator collator{QLocale(QLocale::German, QLocale::Germany)};
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        // Stable, so entries with equal names stay in the order of their ids.
        std::stable_sort(found.begin(), found.end(), [&collator](const SimAddress& a, const SimAddress& b) {
            const int byName = collator.compare(a.name, b.name);
            if (byName != 0)
                return byName < 0;
            return collator.compare(a.firstName, b.firstName) < 0;
        });
    }
    return found;
}

} // namespace VezOreSim
