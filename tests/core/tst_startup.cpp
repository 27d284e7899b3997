/*
 * Checks small parts the program relies on: the input path from the command line and the document
 * title read from it, the client's user agent, the log, error texts and the masked API key.
 * Coroutine results are fetched with awaitTask(), or as error text with failureOf(), which is
 * expected to be empty on success. The expected log lines contain the names of the helper
 * functions below, so renaming a helper changes what its test must expect.
 */
#include "providers/input_file_provider.h"
#include "stdout_capture.h"
#include "task_helpers.h"
#include "utils/build_settings.h"
#include "utils/exception.h"
#include "utils/key_mask.h"
#include "utils/log.h"
#include "vezOre/client_factory.h"

#include <QSignalSpy>
#include <QTest>

#include <nlohmann/json.hpp>

using TestSupport::awaitTask;
using TestSupport::captureStdout;
using TestSupport::failureOf;

namespace {
void refreshJobList()
{
    Log::d(QStringLiteral("building Rechnung"));
    Log::c(QStringLiteral("Verbindung fehlgeschlagen"));
}

// A coroutine: the log has to name loadNextPage although the body runs in a coroutine frame.
QCoro::Task<void> loadNextPage()
{
    Log::c(QStringLiteral("Seite fehlt"));
    co_return;
}

struct JobList
{
    // Logs an exception object instead of a string; the output then reads "Exception: kaputt", and
    // the function is named without its struct.
    void _buildList() { Log::c(Exception(QStringLiteral("kaputt"))); }
};
} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void documentName_data()
    {
        QTest::addColumn<QString>("path");
        // Presence has its own column because an empty title and no title are different results:
        // -7.pdf gives a title of no characters, Rechnung.pdf gives none.
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("name");
        QTest::newRow("job file") << R"(C:\Spool\Rechnung-12.pdf)" << true << "Rechnung";
        // The title ends at the last hyphen that digits and .pdf follow, so Brief-17-2.pdf gives
        // Brief-17 and not Brief.
        QTest::newRow("last hyphen with digits") << R"(C:\Spool\Brief-17-2.pdf)" << true << "Brief-17";
        QTest::newRow("empty title is present") << R"(C:\Spool\-7.pdf)" << true << "";
        QTest::newRow("no number") << R"(C:\Spool\Rechnung.pdf)" << false << "";
        QTest::newRow("upper-case suffix") << R"(C:\Spool\Angebot-3.PDF)" << false << "";
        QTest::newRow("match need not end the path") << R"(C:\Spool\x-1.pdf.bak)" << true << "x";
        QTest::newRow("slash separators")
            << "/var/spool/brevimo/Lieferschein 4711-93.pdf" << true << "Lieferschein 4711";
        QTest::newRow("title never crosses a folder") << R"(C:\Auftrag-1\Büro & Co-5.pdf)" << true << "Büro & Co";
        QTest::newRow("hyphen without digits") << R"(C:\Spool\Brief-A.pdf)" << false << "";
    }
    void documentName()
    {
        QFETCH(QString, path);
        QFETCH(bool, present);
        QFETCH(QString, name);
        const InputFileProvider provider(path);
        const auto result = provider.documentName();
        QCOMPARE(result.has_value(), present);
        if (present)
        {
            // QCOMPARE would accept a null string as equal to an empty one, so a title that is
            // present is checked for null separately.
            QVERIFY(!result->isNull());
            QCOMPARE(*result, name);
        }
    }

    void noInputDocument()
    {
        const InputFileProvider provider(InputFileProvider::fromArguments({}));
        QVERIFY(!provider.inputFile());
        QVERIFY(!provider.documentName());
        QVERIFY(failureOf(provider.getPdfFile()).startsWith(QLatin1String("Exception: ")));
    }

    void firstArgumentIsTheInputPath()
    {
        const auto path =
            InputFileProvider::fromArguments({QStringLiteral(R"(C:\Spool\Rechnung-12.pdf)"), QStringLiteral("--x")});
        QCOMPARE(path, std::optional(QStringLiteral(R"(C:\Spool\Rechnung-12.pdf)")));
    }

    void pdfCheck_data()
    {
        QTest::addColumn<QString>("path");
        // An empty failure means the path is accepted. The test creates none of the named files,
        // so only the text of the path counts.
        QTest::addColumn<QString>("failure");
        QTest::newRow("job file") << R"(C:\Spool\Rechnung-12.pdf)"
                                  << "";
        QTest::newRow("five characters") << "a.pdf"
                                         << "";
        QTest::newRow("just the suffix") << ".pdf"
                                         << "";
        QTest::newRow("three characters") << "pdf"
                                          << "Exception: Unknown file type pdf";
        QTest::newRow("upper-case suffix") << R"(C:\Spool\Angebot-3.PDF)"
                                           << R"(Exception: Unknown file type C:\Spool\Angebot-3.PDF)";
        QTest::newRow("suffix not at the end") << "x-1.pdf.bak"
                                               << "Exception: Unknown file type x-1.pdf.bak";
        QTest::newRow("empty") << ""
                               << "Exception: Unknown file type ";
    }
    void pdfCheck()
    {
        QFETCH(QString, path);
        QFETCH(QString, failure);
        const InputFileProvider provider(path);
        QCOMPARE(failureOf(provider.getPdfFile()), failure);
        if (failure.isEmpty())
            QCOMPARE(awaitTask(provider.getPdfFile()), path);
    }

    void everyWriteNotifies()
    {
        InputFileProvider provider(QStringLiteral("a-1.pdf"));
        QSignalSpy spy(&provider, &InputFileProvider::changed);
        // Writes the value already held; it has to signal all the same, which makes two signals
        // for two writes.
        provider.setInputFile(QStringLiteral("a-1.pdf"));
        provider.setInputFile(std::nullopt);
        QCOMPARE(spy.count(), 2);
        QVERIFY(!provider.documentName());
    }

    void userAgent()
    {
        VezOreClientFactory factory;
        QVERIFY(!factory.userAgent());
        // Without an argument init() uses the program's own version, so a new version number
        // changes both expectations below.
        awaitTask(factory.init());
        QCOMPARE(factory.userAgent(), std::optional(QStringLiteral("Brevimo UI v3.0.0")));
        QCOMPARE(BuildSettings::version(), QStringLiteral("3.0.0"));

        VezOreClientFactory other;
        awaitTask(other.init(QStringLiteral("9.1.2")));
        QCOMPARE(other.userAgent(), std::optional(QStringLiteral("Brevimo UI v9.1.2")));
    }

    void criticalLinesOnlyAtTheConfiguredLevel()
    {
        // The expected output holds only at this level; a lower one would let the debug line of
        // refreshJobList() through as well.
        QCOMPARE(Log::logLevel(), LogLevel::warning);
        const QString out = captureStdout([] {
            refreshJobList();
            JobList().JobList::_buildList();
            awaitTask(loadNextPage());
        });
        QCOMPARE(out, QStringLiteral("[CRIT] refreshJobList: Verbindung fehlgeschlagen\n"
                                     "[CRIT] _buildList: Exception: kaputt\n"
                                     "[CRIT] loadNextPage: Seite fehlt\n"));
    }

    void errorText_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("program failure") << "exception"
                                         << "Exception: Unknown file type a.doc";
        QTest::newRow("format") << "format"
                                << "FormatException: Missing key: name";
        QTest::newRow("type") << "type"
                              << "TypeError: \"apiKey\" is not a string";
        // Standard exceptions show their bare text; the program's own types put their name in
        // front.
        QTest::newRow("standard") << "runtime"
                                  << "kaputt";
    }
    void errorText()
    {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        std::exception_ptr error;
        try
        {
            if (kind == QLatin1String("exception"))
                throw Exception(QStringLiteral("Unknown file type a.doc"));
            if (kind == QLatin1String("format"))
                throw FormatException(QStringLiteral("Missing key: name"));
            if (kind == QLatin1String("type"))
                throw TypeError(QStringLiteral("\"apiKey\" is not a string"));
            throw std::runtime_error("kaputt");
        }
        catch (...)
        {
            error = std::current_exception();
        }
        // The global qualifier is needed: the test slot of the same name hides the free function
        // inside this class.
        QCOMPARE(::errorText(error), text);
    }

    void jsonFailuresKeepTheirKind()
    {
        try
        {
            // An object that is never closed makes the library throw its own parse error, which
            // has to come out with the FormatException prefix.
            const auto parsed = nlohmann::json::parse("{");
            Q_UNUSED(parsed);
            QFAIL("no failure");
        }
        catch (const std::exception& error)
        {
            QVERIFY(::errorText(error).startsWith(QLatin1String("FormatException: ")));
        }
    }

    void maskApiKey_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("masked");
        const QString bullets28(28, QChar(0x2022));
        // 32 characters: 28 become bullets and the last four stay readable, so the length is kept.
        QTest::newRow("service key") << "0123456789abcdef0123456789abWXYZ" << bullets28 + u"WXYZ";
        // Eight characters give eight bullets; showing the last four would reveal half the key.
        QTest::newRow("short key shows nothing") << "abcdefgh" << QString(8, QChar(0x2022));
        QTest::newRow("empty") << ""
                               << "";
    }
    void maskApiKey()
    {
        QFETCH(QString, key);
        QFETCH(QString, masked);
        QCOMPARE(::maskApiKey(key), masked);
    }
};

// Starts without a GUI; the moc file is included below since the Q_OBJECT class is declared in a
// source file.
QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
