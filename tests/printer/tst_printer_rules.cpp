/*
 * Checks the printer backend's pure functions against tables of expected values. The tests share
 * no state: a _data slot supplies rows, and the slot of the same name fetches one row per run. The
 * title tests end in a round trip, in which JobFileName builds a name and InputFileProvider reads
 * the title back out of it. The argument tests build an argv array as a process would receive it
 * and look at what BackendArguments makes of it.
 */
#include "printer/backend_arguments.h"
#include "printer/inbox_location.h"
#include "printer/job_file_name.h"
#include "providers/input_file_provider.h"

#include <QTest>

#include <vector>

using namespace Qt::StringLiterals;

// The backend's rules without a process: the title as a file name, the job file name the program reads
// back, the arguments CUPS hands over, the inbox's place.
class TestPrinterRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void safeTitle_data()
    {
        QTest::addColumn<QByteArray>("title");
        QTest::addColumn<QByteArray>("safe");
        QTest::newRow("plain") << "Rundschreiben 42"_ba
                               << "Rundschreiben 42"_ba;
        QTest::newRow("umlauts kept") << "Grüße an Jürgen"_ba
                                      << "Grüße an Jürgen"_ba;
        QTest::newRow("slashes") << "Briefe/2024\\März"_ba
                                 << "Briefe_2024_März"_ba;
        // Slashes turn into underscores first, giving ".._.._etc_passwd"; then the leading dots
        // go, which leaves "_.._etc_passwd". Dots further in are harmless to the rule and stay.
        QTest::newRow("climbing up") << "../../etc/passwd"_ba
                                     << "_.._etc_passwd"_ba;
        QTest::newRow("only dots") << ".."_ba
                                   << "Dokument"_ba;
        QTest::newRow("leading dots and spaces") << " . .versteckt "_ba
                                                 << "versteckt"_ba;
        // Control characters are replaced one for one, not trimmed: line feed and tab give two
        // underscores, and DEL and the final carriage return give two more at the end.
        QTest::newRow("control characters") << "Brief\n\tEntwurf\x7f\r"_ba
                                            << "Brief__Entwurf__"_ba;
        QTest::newRow("C1 control") << "a\xc2\x85z"_ba
                                    << "a_z"_ba;
        // The three bytes are one character, U+202E, so a single underscore replaces them.
        // Replacement counts characters where the UTF-8 is valid.
        QTest::newRow("right-to-left override") << "Rechnung\xe2\x80\xaepdf.exe"_ba
                                                << "Rechnung_pdf.exe"_ba;
        // Bytes that form no valid UTF-8 are replaced singly. The lead byte 0xC3 lacks its
        // continuation byte, and the bracket after it must survive.
        QTest::newRow("not UTF-8") << "ab\xff\xc3("_ba
                                   << "ab__("_ba;
        // 0xC0 0xAF is an overlong encoding of the slash. It counts as two invalid bytes and gives
        // two underscores; it must not be decoded to a slash.
        QTest::newRow("overlong slash") << "a\xc0\xafz"_ba
                                        << "a__z"_ba;
        QTest::newRow("empty") << ""_ba
                               << "Dokument"_ba;
        QTest::newRow("300 characters") << QByteArray(300, 'x') << QByteArray(100, 'x');
        // A long title is cut before the word that would not fit whole.
        QTest::newRow("words beyond 100 characters")
            << "Antwort auf Ihr Schreiben vom 12. Dezember zur Nebenkostenabrechnung der Wohnung Lindenstraße 4, "
               "zweites Obergeschoss links"_ba
            << "Antwort auf Ihr Schreiben vom 12. Dezember zur Nebenkostenabrechnung der Wohnung Lindenstraße 4,"_ba;
        // The 100th character is the blank itself, so the 99 before it are a whole word and no
        // trailing blank remains.
        QTest::newRow("cut falls on a blank") << QByteArray(99, 'x') + " Ende" << QByteArray(99, 'x');
        // The cut at 100 characters lands inside the long word, so the title goes back to the
        // blank before it. Without a blank, as in the row of 300 characters, the cut is made
        // inside the word.
        QTest::newRow("one word after a short one") << "Akte " + QByteArray(200, 'x') << "Akte"_ba;
        // 100 characters of two bytes each are exactly the 200 bytes a title may take.
        QTest::newRow("300 umlauts") << "ä"_ba.repeated(300) << "ä"_ba.repeated(100);
        // Three-byte characters reach 200 bytes first; the cut falls between characters.
        QTest::newRow("300 euro signs") << "€"_ba.repeated(300) << "€"_ba.repeated(66);
        // 66 euro signs take 198 bytes. The emoji would bring them to 202, above the 200 allowed,
        // so it is dropped whole although the title has just 67 characters.
        QTest::newRow("cut before a four-byte character") << "€"_ba.repeated(66) + "😀"
                                                          << "€"_ba.repeated(66);
    }
    void safeTitle()
    {
        QFETCH(QByteArray, title);
        QFETCH(QByteArray, safe);
        const std::string made = JobFileName::safeTitle(title.toStdString());
        QCOMPARE(QByteArray::fromStdString(made), safe);

        // The program reads the same title back from every name the backend gives the document.
        for (int attempt : {1, 2, JobFileName::maxAttempts})
        {
            const std::string name = JobFileName::of(made, "4711", attempt);
            // 255 bytes is the usual limit for one file name on Linux. With a title of up to 200
            // bytes, the job id, the attempt and whatever else of() adds must fit into the
            // remaining 55.
            QVERIFY(name.size() <= 255);
            // The first attempt reads back as the bare title; a later one carries its number, such
            // as "Akte (2)".
            const QString expected = QString::fromStdString(made) + (attempt > 1 ? u" (%1)"_s.arg(attempt) : QString());
            QCOMPARE(
                InputFileProvider::documentNameOf(u"/run/user/1000/brevimo/inbox/"_s + QString::fromStdString(name)),
                std::optional<QString>(expected));
        }
    }

    // "Untitled" is the print server's stand-in for a job sent without a name: the document's own name
    // takes its place, else "Dokument".
    void jobTitle_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("options");
        QTest::addColumn<QString>("safe");
        QTest::newRow("named job") << u"Rechnung 4711"_s << u"document-name-supplied=anders.pdf"_s
                                   << u"Rechnung 4711"_s;
        // The quotes keep the blanks inside the value, so it ends at the closing quote and not
        // before "an". The extension is dropped as well.
        QTest::newRow("untitled, document named")
            << u"Untitled"_s << u"job-uuid=urn:uuid:1 document-name-supplied='Brief an Jürgen.pdf' number-up=1"_s
            << u"Brief an Jürgen"_s;
        QTest::newRow("untitled, path as name")
            << u"Untitled"_s << u"document-name-supplied=\"/home/anna/Mahnung 3.pdf\""_s << u"Mahnung 3"_s;
        QTest::newRow("untitled, escaped blank")
            << u"Untitled"_s << u"document-name-supplied=Angebot\\ 2.pdf"_s << u"Angebot 2"_s;
        QTest::newRow("untitled, no name") << u"Untitled"_s << u"number-up=1"_s << u"Dokument"_s;
        QTest::newRow("empty title") << QString() << QString() << u"Dokument"_s;
    }
    void jobTitle()
    {
        QFETCH(QString, title);
        QFETCH(QString, options);
        QFETCH(QString, safe);
        const std::string t = title.toStdString();
        const std::string o = options.toStdString();
        // The order is that of a CUPS backend: program, job id, user, title, copies, options. The
        // array borrows the buffers of t and o, which therefore have to live until parse() is
        // done.
        const char* argv[] = {"brevimo", "12", "anna", t.c_str(), "1", o.c_str()};
        const BackendArguments parsed = BackendArguments::parse(6, argv);
        QCOMPARE(static_cast<int>(parsed.kind), static_cast<int>(BackendArguments::Kind::Job));
        QCOMPARE(
            QString::fromStdString(JobFileName::safeTitle(JobFileName::titleOf(parsed.title, parsed.documentName))),
            safe);
    }

    // The lists leave out the program name, which arguments() puts in front. No argument means
    // discovery, five mean a job on standard input, six a job in a file; other counts are wrong.
    void arguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("file");
        const auto job = static_cast<int>(BackendArguments::Kind::Job);
        const auto wrong = static_cast<int>(BackendArguments::Kind::Wrong);
        QTest::newRow("discovery") << QStringList{} << static_cast<int>(BackendArguments::Kind::Discovery) << QString();
        QTest::newRow("standard input") << QStringList{u"12"_s, u"anna"_s, u"Brief"_s, u"1"_s, u""_s} << job
                                        << QString();
        QTest::newRow("file") << QStringList{u"12"_s, u"anna"_s, u"Brief"_s, u"1"_s, u""_s, u"/var/spool/cups/d12"_s}
                              << job << u"/var/spool/cups/d12"_s;
        QTest::newRow("one argument") << QStringList{u"12"_s} << wrong << QString();
        QTest::newRow("four arguments") << QStringList{u"12"_s, u"anna"_s, u"Brief"_s, u"1"_s} << wrong << QString();
        QTest::newRow("seven arguments") << QStringList{u"12"_s, u"anna"_s, u"Brief"_s, u"1"_s, u""_s, u"f"_s, u"g"_s}
                                         << wrong << QString();
        QTest::newRow("job id with a path")
            << QStringList{u"../1"_s, u"anna"_s, u"Brief"_s, u"1"_s, u""_s} << wrong << QString();
        QTest::newRow("job id too long") << QStringList{u"12345678901"_s, u"anna"_s, u"Brief"_s, u"1"_s, u""_s} << wrong
                                         << QString();
        QTest::newRow("empty user") << QStringList{u"12"_s, u""_s, u"Brief"_s, u"1"_s, u""_s} << wrong << QString();
    }
    void arguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, kind);
        QFETCH(QString, file);
        std::vector<std::string> storage{"brevimo"};
        for (const QString& argument : arguments)
            storage.push_back(argument.toStdString());
        // The pointers are taken in a second pass, once storage has stopped growing. A push_back
        // could move the strings and leave earlier pointers dangling.
        std::vector<const char*> argv;
        for (const std::string& argument : storage)
            argv.push_back(argument.c_str());
        const BackendArguments parsed = BackendArguments::parse(static_cast<int>(argv.size()), argv.data());
        QCOMPARE(static_cast<int>(parsed.kind), kind);
        if (parsed.kind != BackendArguments::Kind::Job)
            return;
        QCOMPARE(parsed.jobId, "12");
        QCOMPARE(parsed.user, "anna");
        QCOMPARE(parsed.title, "Brief");
        QCOMPARE(QString::fromStdString(parsed.file.value_or("")), file);
        // value_or("") makes a missing file and an empty name look alike, so has_value() is
        // checked separately.
        QCOMPARE(parsed.file.has_value(), !file.isEmpty());
    }

    // The flag chooses the place: true gives the runtime directory of the user id, false the data
    // directory below the home. In both cases path() starts with base.
    void inboxLocation()
    {
        const InboxLocation session = InboxLocation::of(1000, "/home/anna", true);
        QCOMPARE(session.path(), "/run/user/1000/brevimo/inbox");
        QCOMPARE(session.base, "/run/user/1000");
        const InboxLocation home = InboxLocation::of(1000, "/home/anna", false);
        QCOMPARE(home.path(), "/home/anna/.local/share/Tessaro/Brevimo/inbox");
        QCOMPARE(home.base, "/home/anna");
        QCOMPARE(InboxLocation::sessionBusAddress(1000), "unix:path=/run/user/1000/bus");
    }
};

QTEST_GUILESS_MAIN(TestPrinterRules)
#include "tst_printer_rules.moc"
