/*
 * Looks up German messages by result code, first from the asset that ships with the program and
 * then from broken files made for the test. A provider has no messages until its load task has run
 * to the end, which awaitTask and failureOf wait for. After a failed load it must be as empty as
 * before.
 */
#include "providers/result_code_provider.h"
#include "task_helpers.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;
using TestSupport::awaitTask;
using TestSupport::failureOf;

class TestResultCodes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void shippedMessages_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<std::optional<QString>>("message");
        QTest::newRow("busy") << u"100"_s << std::optional(u"Der Anschluss des Empfängers ist besetzt"_s);
        QTest::newRow("no fax tone") << u"102"_s
                                     << std::optional(u"Am Anschluss des Empfängers wurde kein Faxgerät erkannt"_s);
        QTest::newRow("not listed") << u"4711"_s << std::optional<QString>();
        // A listed code without messageGerman must look the same to the caller as a code that is
        // not listed.
        QTest::newRow("entry without German text") << u"999"_s << std::optional<QString>();
        QTest::newRow("not a decimal code") << u"busy"_s << std::optional<QString>();
    }
    void shippedMessages()
    {
        QFETCH(QString, code);
        QFETCH(std::optional<QString>, message);
        ResultCodeProvider provider;
        // Watches from before the load, so that a signal sent while loading would be counted; none
        // is expected.
        QSignalSpy changed(&provider, &ResultCodeProvider::changed);
        QVERIFY(!provider.getMessageGerman(code));
        awaitTask(provider.load());
        QCOMPARE(provider.getMessageGerman(code), message);
        QCOMPARE(changed.count(), 0);
    }

    void shippedAssetCoversTheCommonOutcomes()
    {
        // Read directly and not through the provider, so that the keys themselves can be checked:
        // each must be made of decimal digits only.
        QFile asset(ResultCodeProvider::assetPath);
        QVERIFY(asset.open(QIODevice::ReadOnly));
        const auto json = nlohmann::json::parse(asset.readAll().toStdString());
        int withMessage = 0;
        for (const auto& [code, entry] : json.items())
        {
            QVERIFY2(!code.empty() && code.find_first_not_of("0123456789") == std::string::npos, code.c_str());
            withMessage += entry.contains("messageGerman") ? 1 : 0;
        }
        QVERIFY(withMessage >= 25);
    }

    void badAsset_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("failure");
        QTest::newRow("missing") << QByteArray() << u"Exception: Die Fehlermeldungen"_s;
        QTest::newRow("not JSON") << QByteArray("{\"100\": ") << u"FormatException: "_s;
        QTest::newRow("top level not an object") << QByteArray("[1, 2]") << u"TypeError: "_s;
    }
    void badAsset()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, failure);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"error_codes.json"_s);
        // Null and empty differ here: a null array leaves the file out altogether.
        if (!content.isNull())
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        ResultCodeProvider provider;
        // Only the start is compared, so the rows do not depend on the remaining wording.
        QVERIFY(failureOf(provider.load(path)).startsWith(failure));
        QVERIFY(!provider.isLoaded());
        QVERIFY(!provider.getMessageGerman(u"100"_s));
    }
};

QTEST_GUILESS_MAIN(TestResultCodes)
#include "tst_result_codes.moc"
