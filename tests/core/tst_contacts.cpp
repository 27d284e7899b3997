/*
 * Feeds contact files to the reader as byte arrays, flattens what comes back into lines of text
 * and compares those with the expected lines. The slots ending in _data fill a table, and the slot
 * of the same name runs once for each row. Further tests follow a contact onward: through the plan
 * that sorts entries into imported and skipped, through an export that is read back, and into a
 * store in a temporary folder. No state passes from one slot to another, but inside the store test
 * each step builds on the contacts the steps before it left behind.
 */
#include "contacts/contact_file.h"
#include "contacts/contact_import.h"
#include "contacts/contact_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// "name | company | number" of each contact the file gives, in the file's order.
QStringList described(const ContactFile& file)
{
    QStringList lines;
    for (const ContactFile::Entry& entry : file.entries)
        lines << entry.contact.name % u" | " % entry.contact.company % u" | " % entry.contact.faxNumber;
    return lines;
}

// "entry: reason" of each skipped entry. The entry's name comes from the file object, since it
// depends on the format: "Kontakt 2" for a vCard, "Zeile 3" for a CSV line.
QStringList skippedOf(const ContactFile& file)
{
    QStringList lines;
    for (const ContactFile::Skipped& entry : file.skipped)
        lines << file.entryName(entry.number) % u": " % entry.reason;
    return lines;
}

Contact contact(const QString& name, const QString& company, const QString& number)
{
    Contact made;
    made.name = name;
    made.company = company;
    made.faxNumber = number;
    return made;
}

// One byte for each character below U+0100, so "ü" (U+00FC) becomes FC; anything above turns into
// "?". From U+0080 to U+009F Windows-1252 has other characters than Unicode, so test texts must
// keep out of that range.
QByteArray windows1252(const QString& text)
{
    QByteArray bytes;
    for (const QChar c : text)
        bytes.append(char(c.unicode() < 0x100 ? c.unicode() : '?'));
    return bytes;
}
} // namespace

// Contact files as other programs write them, the import's plan and the user's contact store.
class TestContacts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // vCards of the three versions as address books export them: only fax numbers are taken, each fax
    // number of a card is a contact of its own, a card without one is skipped.
    void vCards_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("contacts");
        QTest::addColumn<QStringList>("skipped");
        // The "=" at the end of a line is a soft break: "J=FC=" and "rgen" join to "Jürgen". The
        // two encoded properties give charset and encoding in opposite order, so neither order may
        // be relied on. The voice number is dropped silently, because the card does have a fax
        // number.
        QTest::newRow("2.1, quoted-printable in Windows-1252, folded soft breaks")
            << QByteArray("BEGIN:VCARD\r\nVERSION:2.1\r\n"
                          "N;CHARSET=Windows-1252;ENCODING=QUOTED-PRINTABLE:M=FCller;J=FC=\r\nrgen\r\n"
                          "ORG;ENCODING=QUOTED-PRINTABLE;CHARSET=ISO-8859-1:B=E4ckerei Sch=F6n\r\n"
                          "TEL;WORK;VOICE:030 1234560\r\nTEL;FAX;WORK:030 / 123 45-61\r\nEND:VCARD\r\n")
            << QStringList{u"Müller, Jürgen | Bäckerei Schön | 030 / 123 45-61"_s} << QStringList();
        // A line starting with a blank continues the one before, and that blank goes: "+49 30 1"
        // and " 234567" give "+49 30 1234567". N wins over FN, "\," is a plain comma, and of ORG
        // only the part before the semicolon is kept. The fax type is found both in a list and as
        // a repeated TYPE.
        QTest::newRow("3.0, type lists, folded lines, a group, two fax numbers")
            << QByteArray("BEGIN:VCARD\nVERSION:3.0\nN:Berger;Anna;;Dr.;\nFN:Dr. Anna Berger\n"
                          "ORG:Kanzlei Berger\\, Partner;Empfang\nitem1.TEL;TYPE=WORK,FAX:+49 30 1\n 234567\n"
                          "TEL;TYPE=HOME;TYPE=FAX:+49 40 7654321\nTEL;TYPE=CELL:+49 170 1234567\nEND:VCARD\n")
            << QStringList{u"Berger, Anna | Kanzlei Berger, Partner | +49 30 1234567"_s,
                           u"Berger, Anna | Kanzlei Berger, Partner | +49 40 7654321"_s}
            << QStringList();
        // The byte order mark is a literal of its own because a hex escape takes in every hex
        // digit after it, and "BE" of BEGIN would be two. Without an N the FN is the name. The
        // number keeps its "tel:", as reading does not tidy numbers.
        QTest::newRow("4.0, tel address, quoted type, byte order mark, a card without fax")
            << QByteArray("\xEF\xBB\xBF"
                          "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Praxis Dr. Öz\r\n"
                          "TEL;TYPE=\"fax,work\";VALUE=uri:tel:+49-89-123456\r\nEND:VCARD\r\n"
                          "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Nur Telefon\r\nTEL;TYPE=voice;VALUE=uri:tel:+49-89-1\r\n"
                          "END:VCARD\r\n")
            << QStringList{u"Praxis Dr. Öz |  | tel:+49-89-123456"_s} << QStringList{u"Kontakt 2: keine Faxnummer"_s};
        // An empty FN counts as no name, and the card is still taken with its company alone; the
        // expected line therefore starts with the empty name.
        QTest::newRow("a company alone, lower case names")
            << QByteArray("begin:vcard\nversion:3.0\nfn:\norg:Stadtwerke\ntel;type=fax:0221 998877\nend:vcard\n")
            << QStringList{u" | Stadtwerke | 0221 998877"_s} << QStringList();
    }
    void vCards()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, contacts);
        QFETCH(QStringList, skipped);
        const ContactFile read = ContactFile::read(file);
        QCOMPARE(read.format, ContactFile::Format::vCard);
        QCOMPARE(described(read), contacts);
        QCOMPARE(skippedOf(read), skipped);
    }

    // CSV exports: the separator found, quoted fields, the encodings, the columns by their header.
    void csvExports_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("contacts");
        QTest::addColumn<QStringList>("skipped");
        QTest::newRow("Outlook German, semicolons, Windows-1252")
            << windows1252(
                   u"\"Vorname\";\"Nachname\";\"Firma\";\"Fax geschäftlich\";\"Fax privat\";\"Weiteres Fax\"\r\n"
                   "\"Jürgen\";\"Müller\";\"Bäckerei; Konditorei\";\"030 1234561\";\"\";\"\"\r\n"
                   "\"Eva\";\"Groß\";\"\";\"\";\"\";\"\"\r\n"
                   "\"\";\"\";\"Stadtwerke\";\"0221 998877\";\"0221 998878\";\"\"\r\n"_s)
            << QStringList{u"Müller, Jürgen | Bäckerei; Konditorei | 030 1234561"_s, u" | Stadtwerke | 0221 998877"_s,
                           u" | Stadtwerke | 0221 998878"_s}
            << QStringList{u"Zeile 3: keine Faxnummer"_s};
        // The quoted line break stays in the company instead of ending the row. Anna's empty
        // business fax is passed over for the home fax, and a row with one number is not reported
        // for its empty fax columns. The "ı" does not exist in Windows-1252, so the name proves
        // that UTF-8 was read.
        QTest::newRow("Outlook English, commas, UTF-8 with byte order mark, a line break in quotes")
            << QByteArray("\xEF\xBB\xBF"
                          "First Name,Last Name,Company,Business Fax,Home Fax,Other Fax\r\n"
                          "Anna,Berger,\"Kanzlei Berger\nPartner\",,+49 (0)30 123-4567,\r\n"
                          "Ömer,Yılmaz,,089 123456,,\r\n")
            << QStringList{u"Berger, Anna | Kanzlei Berger\nPartner | +49 (0)30 123-4567"_s,
                           u"Yılmaz, Ömer |  | 089 123456"_s}
            << QStringList();
        // First and last name are both empty here, so the display name takes their place.
        QTest::newRow("Thunderbird, tabs")
            << QByteArray("First Name\tLast Name\tDisplay Name\tFax Number\tOrganization\n"
                          "\t\tEmpfang Nord\t040 11 22 33\tHafen AG\n")
            << QStringList{u"Empfang Nord | Hafen AG | 040 11 22 33"_s} << QStringList();
        // Two quotes inside a quoted field stand for one. The blank line at the end is no entry,
        // so it is not reported as skipped either.
        QTest::newRow("plain, quotes within quotes")
            << QByteArray("Name,Fax\n\"Bistro \"\"Zum Anker\"\"\",0421 55 66 77\n\n")
            << QStringList{u"Bistro \"Zum Anker\" |  | 0421 55 66 77"_s} << QStringList();
    }
    void csvExports()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, contacts);
        QFETCH(QStringList, skipped);
        const ContactFile read = ContactFile::read(file);
        QCOMPARE(read.format, ContactFile::Format::csv);
        QCOMPARE(described(read), contacts);
        QCOMPARE(skippedOf(read), skipped);
    }

    // A file that gives no contacts at all is refused with its reason, before anything is stored.
    void refusedFiles_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("reason");
        QTest::newRow("empty") << QByteArray() << u"Sie ist leer."_s;
        // The byte order mark is no content: with only blanks and line ends after it the file
        // counts as empty, not as an unknown format.
        QTest::newRow("blanks and a byte order mark") << QByteArray("\xEF\xBB\xBF \r\n") << u"Sie ist leer."_s;
        const QString unknown =
            u"Sie ist weder eine vCard-Datei noch eine CSV-Datei mit einer Spalte für Faxnummern."_s;
        // A telephone column does not stand in for a fax column, even though its rows hold
        // numbers.
        QTest::newRow("CSV without a fax column") << QByteArray("Name,Telefon\nA,1\n") << unknown;
        QTest::newRow("a PDF") << QByteArray("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n") << unknown;
    }
    void refusedFiles()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, reason);
        try
        {
            // The result is not needed, only the exception. If none comes, QFAIL records the
            // failure; an exception of another type is not caught here and fails the test as well.
            ContactFile::read(file);
            QFAIL("read");
        }
        catch (const ContactFileRefusal& refusal)
        {
            QCOMPARE(refusal.message(), reason);
        }
    }

    // The bounds, each passed by exactly one, and a file that does not exist. Messages of readFile
    // name the path, while read has only bytes and says "Sie".
    void fileBounds()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(u"gross.csv"_s);
        QFile big(path);
        QVERIFY(big.open(QIODevice::WriteOnly));
        // Sets the length without writing 50 MiB of content. The file holds no CSV at all, so the
        // expected message also shows that the size is judged before the format.
        QVERIFY(big.resize(ContactFile::maximumBytes + 1));
        big.close();
        try
        {
            ContactFile::readFile(path);
            QFAIL("read");
        }
        catch (const ContactFileRefusal& refusal)
        {
            QCOMPARE(refusal.message(), u"Die Datei "_s % path % u" ist größer als 50 MiB.");
        }
        // Each row has 13 bytes, so 100,001 of them make about 1.3 MB, far below the size bound:
        // only the number of rows can be the reason. The rows are identical, and repeated numbers
        // still count one by one.
        QByteArray rows = "Name,Fax\n";
        rows.append(QByteArray("A,0301234567\n").repeated(ContactFile::maximumEntries + 1));
        try
        {
            ContactFile::read(rows);
            QFAIL("read");
        }
        catch (const ContactFileRefusal& refusal)
        {
            QCOMPARE(refusal.message(), u"Sie enthält mehr als 100.000 Zeilen."_s);
        }
        try
        {
            ContactFile::readFile(folder.filePath(u"fehlt.vcf"_s));
            QFAIL("read");
        }
        catch (const ContactFileRefusal& refusal)
        {
            // Only the start of the message is compared; if it differs, the whole message is
            // printed.
            QVERIFY2(refusal.message().startsWith(u"Die Datei "_s % folder.filePath(u"fehlt.vcf"_s)),
                     qPrintable(refusal.message()));
        }
    }

    // The plan of an import: numbers as the rule takes them, and each skipped entry with its reason; a
    // number stored already, or met before in the file, is "schon vorhanden".
    void importPlan()
    {
        // Seven entries from five rows, since Carla and Dora fill both fax columns. Carla's second
        // number is Anna's written without separators, and Dora's second is her first with 0049
        // for +49. Carla's bad first number does not stop her second from being looked at.
        const ContactFile file = ContactFile::read(QByteArray("Name;Fax;Weiteres Fax\n"
                                                              "Anna;030 / 123 45-67;\n"
                                                              "Bernd;;\n"
                                                              "Carla;030 12ab;0301234567\n"
                                                              "Dora;+49 (0)40 98 76-5;0049 40 98765\n"
                                                              "Emil;0221 998877;\n"));
        // The second argument is what the store already holds. Emil's number is there without the
        // blank, so the match must be made on the comparable form.
        const ContactImport plan = ContactImport::plan(file, {contact(u"Emil"_s, QString(), u"0221998877"_s)});
        QStringList imported;
        for (const Contact& entry : plan.toImport)
            imported << entry.name % u": " % entry.faxNumber;
        // Separators become single blanks and the "(0)" after the country code goes: "+49 (0)40 98
        // 76-5" is imported as "+49 40 98 76 5".
        QCOMPARE(imported, (QStringList{u"Anna: 030 123 45 67"_s, u"Dora: +49 40 98 76 5"_s}));
        QStringList skipped;
        for (const ContactImport::Skipped& entry : plan.skipped)
            skipped << entry.entry % u": " % entry.reason;
        QCOMPARE(skipped, (QStringList{u"Zeile 3: keine Faxnummer"_s, u"Zeile 4: ungültige Faxnummer „030 12ab“"_s,
                                       u"Zeile 4: schon vorhanden"_s, u"Zeile 5: schon vorhanden"_s,
                                       u"Zeile 6: schon vorhanden"_s}));
        // Entries already there are counted apart from the other skipped ones: of the five
        // skipped, three are "schon vorhanden" and two remain, and 2 + 2 + 3 gives the seven
        // entries.
        QCOMPARE(plan.summary(), u"Importiert: 2, übersprungen: 2, schon vorhanden: 3"_s);
    }

    // What is exported is read back as it was, in both forms.
    void exportReadBack_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::newRow("vCard") << u".vcf"_s;
        QTest::newRow("CSV") << u".csv"_s;
    }
    void exportReadBack()
    {
        QFETCH(QString, suffix);
        // Comma, semicolon and quotes are the characters the two formats use themselves, so they
        // survive only if escaped on writing and restored on reading. One contact has no name and
        // one no company.
        const QList<Contact> contacts{contact(u"Müller, Jürgen"_s, u"Bäckerei, Konditorei; Café"_s, u"030 1234561"_s),
                                      contact(QString(), u"Stadtwerke \"Nord\""_s, u"+49 221 998877"_s),
                                      contact(u"Öz"_s, QString(), u"089 123456"_s)};
        QTemporaryDir folder;
        // The suffix alone selects the form, and upper case (".VCF") must do as well as lower
        // case.
        const QString path = folder.filePath(u"kontakte"_s % suffix.toUpper());
        ContactExport::save(contacts, path);
        const ContactFile read = ContactFile::readFile(path);
        QStringList expected;
        for (const Contact& entry : contacts)
            expected << entry.name % u" | " % entry.company % u" | " % entry.faxNumber;
        QCOMPARE(described(read), expected);
        // An unknown suffix is refused before a file is created, so no empty kontakte.txt may be
        // left.
        try
        {
            ContactExport::save(contacts, folder.filePath(u"kontakte.txt"_s));
            QFAIL("saved");
        }
        catch (const Exception& refusal)
        {
            QVERIFY(!QFileInfo::exists(folder.filePath(u"kontakte.txt"_s)));
        }
    }

    // The store: one contact a number (in comparable form), sorted by shown name, its file the owner's
    // only; a damaged file is set aside and a new store starts.
    void store()
    {
        QTemporaryDir folder;
        // The path is derived from that of the settings file: same folder, fixed file name. The
        // settings file itself need not exist.
        const ContactStore store(ContactStore::pathBeside(folder.filePath(u"brevimo.ini"_s)));
        QCOMPARE(store.path(), folder.filePath(u"contacts.sqlite"_s));
        // Only the number decides, not the name: "030/1234567" equals "030 1234567" and is already
        // there. "+49 30 1234567" counts as another number, because the country code is not turned
        // into a leading 0.
        QCOMPARE(store.add(contact(u"Zander, Ute"_s, QString(), u"030 1234567"_s)), ContactStore::Added::added);
        QCOMPARE(store.add(contact(u"Doppelt"_s, QString(), u"+49 30 1234567"_s)), ContactStore::Added::added);
        QCOMPARE(store.add(contact(u"Doppelt"_s, QString(), u"030/1234567"_s)), ContactStore::Added::alreadyThere);
        // "040 1" and "0401" are the same number, so of the three only two are added, and the
        // first in the list is the one kept.
        QCOMPARE(store.addAll({contact(QString(), u"Ärztehaus"_s, u"040 1"_s), contact(u"Arzt, Bernd"_s, {}, u"0401"_s),
                               contact(u"Berger, Anna"_s, {}, u"0221 998877"_s)}),
                 2);
        QStringList names;
        for (const Contact& entry : store.all())
            names << entry.shownName();
        // A contact without a name is shown and sorted by its company. "Ä" sorts with "A"; by
        // plain character codes Ärztehaus would come last, after Zander.
        QCOMPARE(names, (QStringList{u"Ärztehaus"_s, u"Berger, Anna"_s, u"Doppelt"_s, u"Zander, Ute"_s}));
        QCOMPARE(QFileInfo(store.path()).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());

        Contact berger = *store.findNumber(u"0221998877"_s);
        QVERIFY(berger.created.isValid());
        berger.faxNumber = u"030 1234567"_s;
        // Changing a number to one that another contact holds is refused, and the message names
        // that contact.
        try
        {
            store.update(berger);
            QFAIL("updated");
        }
        catch (const SqliteStoreException& refusal)
        {
            QCOMPARE(refusal.message(), u"Die Faxnummer 030 1234567 gehört schon zu Zander, Ute."_s);
        }
        berger.faxNumber = u"0221 998800"_s;
        berger.company = u"Kanzlei Berger"_s;
        store.update(berger);
        QCOMPARE(store.findNumber(u"0221998800"_s)->company, u"Kanzlei Berger"_s);
        // The result says whether a contact was removed, so the second call for the same number
        // gives false.
        QVERIFY(store.removeNumber(u"0221 998800"_s));
        QVERIFY(!store.removeNumber(u"0221 998800"_s));
        QVERIFY(!store.findNumber(u"0221998800"_s));

        // Many at once (they go in steps of a hundred): every one stored, a number already there or twice
        // in the list once, in the last step as in the first.
        QList<Contact> many;
        // Numbers 089 100000 to 089 100249. Entry 3 then gets Zander's stored number and entry 240
        // that of entry 1, which leaves 250 - 2 = 248 to add. Entry 240 falls in the third step
        // and its twin in the first, so duplicates must be found across steps.
        for (int i = 0; i < 250; ++i)
            many.append(contact(u"Kontakt %1"_s.arg(i), QString(), u"089 %1"_s.arg(100000 + i)));
        many[3].faxNumber = u"030 1234567"_s;
        many[240].faxNumber = u"089 100001"_s;
        const int before = int(store.all().size());
        QCOMPARE(store.addAll(many), 248);
        QCOMPARE(int(store.all().size()), before + 248);
        // The last entry of the list, from the final step of only 50.
        QVERIFY(store.findNumber(u"089 100249"_s));

        // Damaged: set aside, a new store starts.
        QFile damaged(store.path());
        QVERIFY(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        damaged.write(QByteArray("keine Datenbank\n").repeated(300));
        damaged.close();
        // SQLite could take pages from a leftover write-ahead log and so hide the damage.
        QFile::remove(store.path() % u"-wal"_s);
        QFile::remove(store.path() % u"-shm"_s);
        // The same store object is used on: this call meets the damaged file, sets it aside and
        // reads from a new one. It has to come before the look into the folder.
        QCOMPARE(store.all().size(), 0);
        QCOMPARE(QDir(folder.path()).entryList({u"contacts.sqlite.beschaedigt-*"_s}, QDir::Files).size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestContacts)
#include "tst_contacts.moc"
