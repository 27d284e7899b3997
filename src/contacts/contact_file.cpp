#include "contacts/contact_file.h"

#include "utils/file_texts.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>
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

// The first `wanted` components of a structured value ("Family;Given;…"), with the escapes of vCard 3.0
// and 4.0 undone; a null separator takes the whole value as one.
QStringList components(const QString& value, QChar separator, qsizetype wanted)
{
    // Most values have neither escapes nor separators.
    if (!value.contains(u'\\') && (separator.isNull() || !value.contains(separator)))
        return {value};
    QStringList parts;
    parts.reserve(wanted);
    QString part;
    part.reserve(value.size());
    for (qsizetype i = 0; i < value.size() && parts.size() < wanted; ++i)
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
            part.resize(0);
        }
        else
            part += c;
    }
    if (parts.size() < wanted)
        parts.append(part);
    return parts;
}

QByteArrayView trimmedView(QByteArrayView text)
{
    return text.trimmed();
}

// The text without one pair of double quotes around it.
QByteArrayView unquoted(QByteArrayView text)
{
    text = text.trimmed();
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        return text.sliced(1, text.size() - 2);
    return text;
}

bool same(QByteArrayView text, QLatin1StringView word)
{
    return QLatin1StringView(text).compare(word, Qt::CaseInsensitive) == 0;
}

// The position of the first `wanted` byte in `text` from `from` on that is not inside double quotes, or
// the size of the text.
qsizetype unquotedIndexOf(QByteArrayView text, char wanted, qsizetype from = 0)
{
    bool quoted = false;
    for (qsizetype i = from; i < text.size(); ++i)
    {
        if (text[i] == '"')
            quoted = !quoted;
        else if (text[i] == wanted && !quoted)
            return i;
    }
    return text.size();
}

// One property line of a card, unfolded, as views into it: "item1.TEL;TYPE=\"fax,work\";VALUE=uri:tel:+49…"
// is the name "TEL", the parameters "TYPE=\"fax,work\";VALUE=uri" and the value "tel:+49…".
struct Property
{
    QByteArrayView name;
    QByteArrayView parameters;
    QByteArrayView value;

    // Calls `visit(key, value)` for each parameter; a bare word ("FAX" of vCard 2.1) has an empty key.
    template <typename Visit>
    void forEachParameter(Visit visit) const
    {
        qsizetype start = 0;
        while (start < parameters.size())
        {
            const qsizetype end = unquotedIndexOf(parameters, ';', start);
            const QByteArrayView word = parameters.sliced(start, end - start);
            start = end + 1;
            const qsizetype equals = word.indexOf('=');
            if (equals < 0)
                visit(QByteArrayView(), unquoted(word));
            else
                visit(trimmedView(word.first(equals)), unquoted(word.sliced(equals + 1)));
        }
    }
    QByteArrayView parameter(QLatin1StringView key) const
    {
        QByteArrayView found;
        forEachParameter([&](QByteArrayView name, QByteArrayView value) {
            if (found.isNull() && !name.isEmpty() && same(name, key))
                found = value.isNull() ? QByteArrayView("") : value;
        });
        return found;
    }
    // Whether `type` is among the types: a bare word or an entry of a TYPE list (quoted or not).
    bool hasType(QLatin1StringView type) const
    {
        bool has = false;
        forEachParameter([&](QByteArrayView name, QByteArrayView value) {
            if (name.isEmpty())
            {
                has = has || same(value, type);
                return;
            }
            if (!same(name, "TYPE"_L1))
                return;
            qsizetype start = 0;
            while (start <= value.size() && !has)
            {
                qsizetype end = value.indexOf(',', start);
                if (end < 0)
                    end = value.size();
                has = same(unquoted(value.sliced(start, end - start)), type);
                start = end + 1;
            }
        });
        return has;
    }
    bool quotedPrintable() const
    {
        return hasBareWord("QUOTED-PRINTABLE"_L1) || same(parameter("ENCODING"_L1), "QUOTED-PRINTABLE"_L1);
    }
    bool hasBareWord(QLatin1StringView word) const
    {
        bool has = false;
        forEachParameter(
            [&](QByteArrayView name, QByteArrayView value) { has = has || (name.isEmpty() && same(value, word)); });
        return has;
    }
    QString text() const
    {
        // Most values are plain ASCII, which reads the same in every charset a card names.
        if (parameters.isEmpty() && std::all_of(value.begin(), value.end(), [](char c) { return c > 0; }))
            return QString::fromLatin1(value);
        const QString charset = QString::fromLatin1(parameter("CHARSET"_L1));
        if (!quotedPrintable())
            return inCharset(value, charset);
        return inCharset(fromQuotedPrintable(value), charset);
    }
};

// The property of a line; absent for a line that is none (no colon outside quotes).
std::optional<Property> propertyOf(QByteArrayView line)
{
    const qsizetype colon = unquotedIndexOf(line, ':');
    if (colon == line.size())
        return std::nullopt;
    Property property;
    property.value = line.sliced(colon + 1);
    const QByteArrayView head = line.first(colon);
    const qsizetype semicolon = unquotedIndexOf(head, ';');
    property.name = trimmedView(head.first(semicolon));
    if (const qsizetype dot = property.name.lastIndexOf('.'); dot >= 0)
        property.name = property.name.sliced(dot + 1);
    if (semicolon < head.size())
        property.parameters = head.sliced(semicolon + 1);
    return property;
}

// The property lines of a vCard file: a physical line that starts with a blank or tab continues the one
// before (without that blank), and a quoted-printable value that ends with "=" goes on on the next line.
// A line that is not continued is a view into the file; only continued ones are joined into a buffer.
class PropertyLines
{
public:
    explicit PropertyLines(QByteArrayView bytes) : _bytes(bytes) {}

    // The next property line, or false at the end of the file.
    bool next(QByteArrayView& line)
    {
        if (_position > _bytes.size())
            return false;
        line = physicalLine();
        bool joined = false;
        while (_position <= _bytes.size())
        {
            const QByteArrayView current = joined ? QByteArrayView(_joined) : line;
            const QByteArrayView following = peekLine();
            const bool folded = following.startsWith(' ') || following.startsWith('\t');
            const bool softBreak = !folded && current.endsWith('=') &&
                                   QLatin1StringView(current).contains("QUOTED-PRINTABLE"_L1, Qt::CaseInsensitive);
            if (!folded && !softBreak)
                break;
            if (!joined)
            {
                _joined = line.toByteArray();
                joined = true;
            }
            if (softBreak)
                _joined.chop(1);
            physicalLine();
            _joined.append(folded ? following.sliced(1) : following);
        }
        if (joined)
            line = _joined;
        return true;
    }

private:
    QByteArrayView peekLine() const
    {
        qsizetype end = _bytes.indexOf('\n', _position);
        if (end < 0)
            end = _bytes.size();
        QByteArrayView line = _bytes.sliced(_position, end - _position);
        if (line.endsWith('\r'))
            line.chop(1);
        return line;
    }
    QByteArrayView physicalLine()
    {
        const QByteArrayView line = peekLine();
        _position += line.size() + 1;
        if (_position <= _bytes.size() && _bytes[_position - 1] == '\r')
            ++_position;
        return line;
    }

    QByteArrayView _bytes;
    qsizetype _position = 0;
    QByteArray _joined;
};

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
    // About one fax number per card, and a card takes at least some 100 bytes.
    file.entries.reserve(bytes.size() / 100);
    PropertyLines lines(bytes);
    QByteArrayView line;
    while (lines.next(line))
    {
        // Only the properties read below are taken apart; the others (photos, addresses, voice numbers
        // among them) are passed over by their name.
        const std::optional<Property> property = propertyOf(line);
        if (!property)
            continue;
        const QByteArrayView name = property->name;
        if (same(name, "BEGIN"_L1) && same(trimmedView(property->value), "VCARD"_L1))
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
        if (same(name, "END"_L1))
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
            for (qsizetype i = 0; i < numbers.size(); ++i)
            {
                contact.faxNumber = numbers[i];
                file.entries.append({card, i + 1 < numbers.size() ? contact : std::move(contact)});
            }
        }
        else if (same(name, "N"_L1))
        {
            const QStringList parts = components(property->text(), u';', 2);
            family = parts.value(0).trimmed();
            given = parts.value(1).trimmed();
        }
        else if (same(name, "FN"_L1))
            formatted = components(property->text(), QChar(), 1).value(0).trimmed();
        else if (same(name, "ORG"_L1))
            company = components(property->text(), u';', 1).value(0).trimmed();
        else if (same(name, "TEL"_L1) && property->hasType("FAX"_L1))
        {
            const QString number = components(property->text(), QChar(), 1).value(0).trimmed();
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
    // One byte more than allowed tells a file that grew meanwhile or a pipe that is too long; a buffer of
    // the largest size allowed is asked for only where the size is not known beforehand.
    const qint64 wanted = file.isSequential() ? maximumBytes + 1 : std::min(file.size(), maximumBytes) + 1;
    const QByteArray bytes = file.read(wanted);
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
