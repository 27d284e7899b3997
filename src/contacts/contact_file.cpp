#include "contacts/contact_file.h"

#include "utils/file_texts.h"

#include <QFile>
#include <QStringDecoder>

#include <array>

using namespace Qt::StringLiterals;

namespace {

// Windows-1252 in the range where it differs from Latin-1; 0 where it leaves a byte undefined.
constexpr std::array<char16_t, 32> windows1252High = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

QString fromWindows1252(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char byte : bytes)
    {
        const auto value = static_cast<unsigned char>(byte);
        char16_t c = value;
        if (value >= 0x80 && value < 0xA0)
            c = windows1252High[value - 0x80] ? windows1252High[value - 0x80] : char16_t(0xFFFD);
        *out++ = QChar(c);
    }
    return text;
}

// The text of bytes in the charset a vCard names for them; Windows-1252 stands in for Latin-1, which
// it extends.
QString inCharset(QByteArrayView bytes, const QString& charset)
{
    const QString name = charset.toLower();
    if (name.isEmpty() || name == u"utf-8" || name == u"utf8")
        return decodeContactText(bytes);
    if (name == u"iso-8859-1" || name == u"latin1" || name == u"windows-1252" || name == u"cp1252")
        return fromWindows1252(bytes);
    QStringDecoder decoder(name.toLatin1().constData());
    if (!decoder.isValid())
        return decodeContactText(bytes);
    return decoder.decode(bytes);
}

QByteArray fromQuotedPrintable(QByteArrayView text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i)
    {
        if (text[i] == '=' && i + 2 < text.size())
        {
            bool ok = false;
            const int value = QByteArray(text.sliced(i + 1, 2).data(), 2).toInt(&ok, 16);
            if (ok)
            {
                bytes.append(char(value));
                i += 2;
                continue;
            }
        }
        bytes.append(text[i]);
    }
    return bytes;
}

// The components of a structured value ("Family;Given;…") with the escapes of vCard 3.0 and 4.0 undone.
QStringList components(const QString& value, QChar separator = u';')
{
    QStringList parts;
    QString part;
    for (qsizetype i = 0; i < value.size(); ++i)
    {
        const QChar c = value[i];
        if (c == u'\\' && i + 1 < value.size())
        {
            const QChar next = value[++i];
            part += next == u'n' || next == u'N' ? QChar(u'\n') : next;
        }
        else if (c == separator)
        {
            parts.append(part);
            part.clear();
        }
        else
            part += c;
    }
    parts.append(part);
    return parts;
}

// One property line of a card, unfolded.
struct Property
{
    QString name;
    // The parameter words, upper case: "TYPE=WORK", "FAX", "ENCODING=QUOTED-PRINTABLE"; a TYPE list is
    // split into one "TYPE=…" word each.
    QStringList parameters;
    QByteArray value;

    QString parameter(const QString& key) const
    {
        const QString prefix = key % u'=';
        for (const QString& word : parameters)
            if (word.startsWith(prefix))
                return word.mid(prefix.size());
        return {};
    }
    bool hasType(const QString& type) const
    {
        return parameters.contains(type) || parameters.contains(u"TYPE="_s % type);
    }
    bool quotedPrintable() const
    {
        return parameters.contains(u"QUOTED-PRINTABLE"_s) || parameter(u"ENCODING"_s) == u"QUOTED-PRINTABLE";
    }
    QString text() const
    {
        const QByteArray bytes = quotedPrintable() ? fromQuotedPrintable(value) : value;
        return inCharset(bytes, parameter(u"CHARSET"_s));
    }
};

// "item1.TEL;TYPE=\"fax,work\";VALUE=uri:tel:+49…" into its parts; absent for a line that is none.
std::optional<Property> propertyOf(const QByteArray& line)
{
    // The value starts after the first colon outside quotes.
    qsizetype colon = -1;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i)
    {
        if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == ':' && !quoted)
        {
            colon = i;
            break;
        }
    }
    if (colon < 0)
        return std::nullopt;
    Property property;
    property.value = line.mid(colon + 1);
    const QString head = QString::fromUtf8(line.left(colon));
    QStringList words;
    QString word;
    quoted = false;
    for (const QChar c : head)
    {
        if (c == u'"')
            quoted = !quoted;
        else if (c == u';' && !quoted)
        {
            words.append(word);
            word.clear();
        }
        else
            word += c;
    }
    words.append(word);
    property.name = words.takeFirst().trimmed().toUpper();
    if (const qsizetype dot = property.name.lastIndexOf(u'.'); dot >= 0)
        property.name = property.name.mid(dot + 1);
    for (const QString& parameter : words)
    {
        const qsizetype equals = parameter.indexOf(u'=');
        const QString key = (equals < 0 ? parameter : parameter.left(equals)).trimmed().toUpper();
        if (equals < 0)
        {
            property.parameters.append(key);
            continue;
        }
        const QString values = parameter.mid(equals + 1).trimmed().toUpper();
        if (key == u"TYPE")
        {
            for (const QString& type : values.split(u','))
                property.parameters.append(u"TYPE="_s % type.trimmed());
        }
        else
            property.parameters.append(key % u'=' % values);
    }
    return property;
}

// The physical lines of a vCard file joined into property lines: a line that starts with a blank or tab
// continues the one before (without that blank), and a quoted-printable value that ends with "=" goes on
// on the next line.
QList<QByteArray> unfold(QByteArrayView bytes)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    while (start <= bytes.size())
    {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        QByteArrayView line = bytes.sliced(start, end - start);
        start = end + 1;
        if (line.endsWith('\r'))
            line.chop(1);
        if (!lines.isEmpty() && (line.startsWith(' ') || line.startsWith('\t')))
        {
            lines.last().append(line.sliced(1));
            continue;
        }
        if (!lines.isEmpty() && lines.last().endsWith('=') && lines.last().toUpper().contains("QUOTED-PRINTABLE"))
        {
            lines.last().chop(1);
            lines.last().append(line);
            continue;
        }
        lines.append(line.toByteArray());
    }
    return lines;
}

// Whether the line is one of the properties a card is read for: BEGIN, END, N, FN, ORG, or TEL with "fax"
// among its parameters (any case, also after a group name).
bool isWanted(QByteArrayView line)
{
    qsizetype end = 0;
    while (end < line.size() && line[end] != ';' && line[end] != ':')
        ++end;
    QByteArrayView name = line.first(end);
    if (const qsizetype dot = name.lastIndexOf('.'); dot >= 0)
        name = name.sliced(dot + 1);
    const auto is = [&name](const char* wanted) { return name.compare(wanted, Qt::CaseInsensitive) == 0; };
    if (is("BEGIN") || is("END") || is("N") || is("FN") || is("ORG"))
        return true;
    if (!is("TEL"))
        return false;
    const qsizetype colon = line.indexOf(':');
    const QByteArrayView parameters = line.first(colon < 0 ? line.size() : colon);
    for (qsizetype i = 0; i + 3 <= parameters.size(); ++i)
    {
        if (parameters.sliced(i, 3).compare("fax", Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

ContactFile vCardsOf(QByteArrayView bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    ContactFile file;
    file.format = ContactFile::Format::vCard;
    int card = 0;
    bool inCard = false;
    QString family;
    QString given;
    QString formatted;
    QString company;
    QStringList numbers;
    const QList<QByteArray> lines = unfold(bytes);
    for (const QByteArray& line : lines)
    {
        // Only the properties read below are taken apart; the others (photos, addresses, voice numbers
        // among them) are passed over by their name.
        if (!isWanted(line))
            continue;
        const std::optional<Property> property = propertyOf(line);
        if (!property)
            continue;
        if (property->name == u"BEGIN" && property->value.trimmed().toUpper() == "VCARD")
        {
            if (++card > ContactFile::maximumEntries)
                throw ContactFileRefusal(u"Sie enthält mehr als 100.000 Kontakte."_s);
            inCard = true;
            family.clear();
            given.clear();
            formatted.clear();
            company.clear();
            numbers.clear();
            continue;
        }
        if (!inCard)
            continue;
        if (property->name == u"END")
        {
            inCard = false;
            if (numbers.isEmpty())
            {
                file.skipped.append({card, u"keine Faxnummer"_s});
                continue;
            }
            Contact contact;
            contact.name = Contact::nameOf(family, given);
            // A card of a company names it in FN as well.
            if (contact.name.isEmpty() && formatted != company)
                contact.name = formatted;
            contact.company = company;
            for (const QString& number : numbers)
            {
                contact.faxNumber = number;
                file.entries.append({card, contact});
            }
        }
        else if (property->name == u"N")
        {
            const QStringList parts = components(property->text());
            family = parts.value(0).trimmed();
            given = parts.value(1).trimmed();
        }
        else if (property->name == u"FN")
            formatted = components(property->text(), QChar()).join(QString()).trimmed();
        else if (property->name == u"ORG")
            company = components(property->text()).value(0).trimmed();
        else if (property->name == u"TEL" && property->hasType(u"FAX"_s))
        {
            const QString number = components(property->text(), QChar()).join(QString()).trimmed();
            if (!number.isEmpty())
                numbers.append(number);
        }
    }
    return file;
}

// The fields of one CSV record from `text` at `position`, which it moves past the record; `lines` counts
// the line breaks passed.
QStringList csvRecord(const QString& text, qsizetype& position, QChar separator, int& lines)
{
    QStringList fields;
    QString field;
    bool quoted = false;
    bool wasQuoted = false;
    while (position < text.size())
    {
        const QChar c = text[position++];
        if (quoted)
        {
            if (c == u'"')
            {
                if (position < text.size() && text[position] == u'"')
                {
                    field += u'"';
                    ++position;
                }
                else
                    quoted = false;
            }
            else
            {
                if (c == u'\n')
                    ++lines;
                field += c;
            }
            continue;
        }
        if (c == u'"' && field.trimmed().isEmpty() && !wasQuoted)
        {
            field.clear();
            quoted = true;
            wasQuoted = true;
        }
        else if (c == separator)
        {
            fields.append(field);
            field.clear();
            wasQuoted = false;
        }
        else if (c == u'\n')
        {
            ++lines;
            break;
        }
        else if (c != u'\r')
            field += c;
    }
    fields.append(field);
    return fields;
}

// The separator of a CSV file: the one of comma, semicolon and tab that the header row holds most often
// outside quotes.
QChar separatorOf(const QString& text)
{
    int commas = 0;
    int semicolons = 0;
    int tabs = 0;
    bool quoted = false;
    for (const QChar c : text)
    {
        if (c == u'\n' && !quoted)
            break;
        if (c == u'"')
            quoted = !quoted;
        else if (!quoted)
        {
            commas += c == u',' ? 1 : 0;
            semicolons += c == u';' ? 1 : 0;
            tabs += c == u'\t' ? 1 : 0;
        }
    }
    if (tabs > commas && tabs > semicolons)
        return u'\t';
    return semicolons > commas ? u';' : u',';
}

// The columns of a CSV export, by their header.
struct Columns
{
    qsizetype given = -1;
    qsizetype family = -1;
    qsizetype name = -1;
    qsizetype displayName = -1;
    qsizetype company = -1;
    QList<qsizetype> faxes;
};

Columns columnsOf(const QStringList& header)
{
    static const QStringList faxHeaders = {
        u"fax geschäftlich"_s, u"fax privat"_s, u"weiteres fax"_s, u"business fax"_s, u"home fax"_s,
        u"other fax"_s,        u"fax number"_s, u"faxnummer"_s,    u"fax"_s,
    };
    Columns columns;
    for (qsizetype i = 0; i < header.size(); ++i)
    {
        const QString name = header[i].trimmed().toLower();
        if (name == u"vorname" || name == u"first name")
            columns.given = i;
        else if (name == u"nachname" || name == u"last name")
            columns.family = i;
        else if (name == u"name")
            columns.name = i;
        else if (name == u"anzeigename" || name == u"display name")
            columns.displayName = i;
        else if (name == u"firma" || name == u"company" || name == u"organisation" || name == u"organization")
            columns.company = i;
        else if (faxHeaders.contains(name))
            columns.faxes.append(i);
    }
    return columns;
}

ContactFile csvOf(const QString& text)
{
    ContactFile file;
    file.format = ContactFile::Format::csv;
    const QChar separator = separatorOf(text);
    qsizetype position = 0;
    int lines = 0;
    const QStringList header = csvRecord(text, position, separator, lines);
    const Columns columns = columnsOf(header);
    if (columns.faxes.isEmpty())
        throw ContactFileRefusal(u"Sie ist weder eine vCard-Datei noch eine CSV-Datei mit einer Spalte für "
                                 "Faxnummern."_s);
    int rows = 0;
    while (position < text.size())
    {
        const int line = lines + 1;
        const QStringList fields = csvRecord(text, position, separator, lines);
        if (fields.size() == 1 && fields.first().trimmed().isEmpty())
            continue;
        if (++rows > ContactFile::maximumEntries)
            throw ContactFileRefusal(u"Sie enthält mehr als 100.000 Zeilen."_s);
        Contact contact;
        contact.name = Contact::nameOf(fields.value(columns.family), fields.value(columns.given));
        if (contact.name.isEmpty())
            contact.name = fields.value(columns.name).trimmed();
        if (contact.name.isEmpty())
            contact.name = fields.value(columns.displayName).trimmed();
        contact.company = fields.value(columns.company).trimmed();
        bool any = false;
        for (const qsizetype column : columns.faxes)
        {
            const QString number = fields.value(column).trimmed();
            if (number.isEmpty())
                continue;
            any = true;
            contact.faxNumber = number;
            file.entries.append({line, contact});
        }
        if (!any)
            file.skipped.append({line, u"keine Faxnummer"_s});
    }
    return file;
}

bool looksLikeVCard(const QString& start)
{
    return start.trimmed().startsWith(u"BEGIN:VCARD", Qt::CaseInsensitive);
}
} // namespace

QString decodeContactText(QByteArrayView bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return fromWindows1252(bytes);
}

QString ContactFile::entryName(int number) const
{
    return (format == Format::vCard ? u"Kontakt "_s : u"Zeile "_s) % QString::number(number);
}

ContactFile ContactFile::read(QByteArrayView bytes)
{
    QByteArrayView start = bytes;
    if (start.startsWith("\xEF\xBB\xBF"))
        start = start.sliced(3);
    if (start.trimmed().isEmpty())
        throw ContactFileRefusal(u"Sie ist leer."_s);
    if (looksLikeVCard(QString::fromLatin1(start.first(std::min<qsizetype>(start.size(), 64)))))
        return vCardsOf(bytes);
    return csvOf(decodeContactText(bytes));
}

ContactFile ContactFile::readVCards(QByteArrayView bytes)
{
    return vCardsOf(bytes);
}

ContactFile ContactFile::readCsv(QByteArrayView bytes)
{
    return csvOf(decodeContactText(bytes));
}

ContactFile ContactFile::readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ContactFileRefusal(FileTexts::unreadable(path, file.errorString()));
    if (file.size() > maximumBytes)
        throw ContactFileRefusal(u"Die Datei "_s % path % u" ist größer als 50 MiB.");
    const QByteArray bytes = file.read(maximumBytes + 1);
    if (file.error() != QFileDevice::NoError)
        throw ContactFileRefusal(FileTexts::unreadable(path, file.errorString()));
    if (bytes.size() > maximumBytes)
        throw ContactFileRefusal(u"Die Datei "_s % path % u" ist größer als 50 MiB.");
    try
    {
        return read(bytes);
    }
    catch (const ContactFileRefusal& refusal)
    {
        throw ContactFileRefusal(u"Die Datei "_s % path % u" kann nicht importiert werden: " % refusal.message());
    }
}
