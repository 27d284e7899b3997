/*
 * Works out what importing a file of contacts would change, and turns contacts into vCard or CSV
 * bytes. plan() walks the entries beside the skipped ones, sorts each into contacts to add or a
 * reason to skip, and stores nothing itself; the counts and the summary are derived from that
 * result. On the way out, save() picks the format by the path's ending and hands the finished
 * bytes to QSaveFile.
 */
#include "contacts/contact_import.h"

#include "rules/recipient_rules.h"
#include "utils/file_texts.h"

#include <QSaveFile>
#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

int ContactImport::alreadyThere() const
{
    return int(std::count_if(skipped.begin(), skipped.end(), [](const Skipped& entry) { return entry.alreadyThere; }));
}

int ContactImport::refused() const
{
    // The flag splits the skipped list in two, so the three numbers in summary() add up to the
    // entries and skipped entries of the file.
    return int(skipped.size()) - alreadyThere();
}

QString ContactImport::summary() const
{
    return u"Importiert: "_s % QString::number(toImport.size()) % u", übersprungen: " % QString::number(refused()) %
           u", schon vorhanden: " % QString::number(alreadyThere());
}

ContactImport ContactImport::plan(const ContactFile& file, const QList<Contact>& stored)
{
    // Holds the stored numbers and, as the loop goes on, those accepted from the file, so a number
    // that comes twice in the file is taken only the first time.
    QSet<QString> known;
    known.reserve(stored.size() + file.entries.size());
    for (const Contact& contact : stored)
        known.insert(RecipientRules::comparableNumber(contact.faxNumber));

    ContactImport plan;
    // Entries and skipped entries of the file, merged by their place in it.
    qsizetype skippedAt = 0;
    // The cursor only moves forward, so both lists must ascend by number. With entries 1, 3 and
    // skipped 2, 5, the call before entry 3 takes 2, and 5 waits for the call after the loop.
    const auto skipUpTo = [&](int number) {
        while (skippedAt < file.skipped.size() && file.skipped[skippedAt].number <= number)
        {
            const ContactFile::Skipped& entry = file.skipped[skippedAt++];
            plan.skipped.append({file.entryName(entry.number), entry.reason, false});
        }
    };
    for (const ContactFile::Entry& entry : file.entries)
    {
        skipUpTo(entry.number - 1);
        Contact contact = entry.contact;
        contact.faxNumber = RecipientRules::normalizedNumber(entry.contact.faxNumber);
        if (RecipientRules::numberRefusal(contact.faxNumber))
        {
            // Quotes the number as the file writes it, so that the user can find it there;
            // simplified() folds line breaks and runs of spaces into single spaces.
            plan.skipped.append({file.entryName(entry.number),
                                 u"ungültige Faxnummer „"_s % entry.contact.faxNumber.simplified() % u"“", false});
            continue;
        }
        const QString comparable = RecipientRules::comparableNumber(contact.faxNumber);
        if (known.contains(comparable))
        {
            plan.skipped.append({file.entryName(entry.number), u"schon vorhanden"_s, true});
            continue;
        }
        known.insert(comparable);
        plan.toImport.append(std::move(contact));
    }
    // Takes the skipped entries behind the last contact, or all of them when the file has no
    // entries.
    skipUpTo(std::numeric_limits<int>::max());
    return plan;
}

namespace {
QString escapedVCardText(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text)
    {
        // These characters separate values in a vCard, or start an escape, so they get a
        // backslash. A line feed becomes the two characters \n and a carriage return is dropped,
        // which keeps the text on its one line.
        if (c == u'\\' || c == u',' || c == u';')
            escaped += u'\\';
        if (c == u'\n')
            escaped += u"\\n"_s;
        else if (c != u'\r')
            escaped += c;
    }
    return escaped;
}

QString csvField(const QString& text)
{
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n') && !text.contains(u'\r'))
        return text;
    // Inner quotes are doubled before the outer ones are added: A "B", C becomes "A ""B"", C".
    QString quoted = text;
    quoted.replace(u"\""_s, u"\"\""_s);
    return u'"' % quoted % u'"';
}
} // namespace

namespace ContactExport {
QByteArray vCards(const QList<Contact>& contacts)
{
    QString text;
    for (const Contact& contact : contacts)
    {
        // "Nachname, Vorname" back into its parts.
        const qsizetype comma = contact.name.indexOf(u", "_s);
        // "Müller, Anna" gives "Müller" and "Anna"; a name without a comma and space counts wholly
        // as the family name.
        const QString family = comma < 0 ? contact.name : contact.name.left(comma);
        const QString given = comma < 0 ? QString() : contact.name.mid(comma + 2);
        text += u"BEGIN:VCARD\r\nVERSION:4.0\r\n"_s;
        text += u"FN:"_s % escapedVCardText(contact.shownName()) % u"\r\n";
        if (!contact.name.isEmpty())
            text += u"N:"_s % escapedVCardText(family) % u';' % escapedVCardText(given) % u";;;\r\n";
        if (!contact.company.isEmpty())
            text += u"ORG:"_s % escapedVCardText(contact.company) % u"\r\n";
        text += u"TEL;TYPE=fax;VALUE=text:"_s % escapedVCardText(contact.faxNumber) % u"\r\n";
        text += u"END:VCARD\r\n"_s;
    }
    return text.toUtf8();
}

QByteArray csv(const QList<Contact>& contacts)
{
    QString text = u"\uFEFFName,Firma,Fax\r\n"_s;
    for (const Contact& contact : contacts)
        text +=
            csvField(contact.name) % u',' % csvField(contact.company) % u',' % csvField(contact.faxNumber) % u"\r\n";
    return text.toUtf8();
}

void save(const QList<Contact>& contacts, const QString& path)
{
    // Built before the file is opened, so an unknown ending throws with the target untouched.
    QByteArray bytes;
    if (path.endsWith(u".vcf"_s, Qt::CaseInsensitive))
        bytes = vCards(contacts);
    else if (path.endsWith(u".csv"_s, Qt::CaseInsensitive))
        bytes = csv(contacts);
    else
        throw Exception(u"Die Datei "_s % path % u" endet weder auf .vcf noch auf .csv.");
    QSaveFile file(path);
    // The conditions run in this order and stop at the first failure. QSaveFile writes to a
    // temporary file and replaces the target only in commit(), so a failed or short write leaves
    // the old file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw Exception(FileTexts::unwritable(path, file.errorString()));
}
} // namespace ContactExport
