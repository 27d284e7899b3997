#include "fake_legacy_key_source.h"
#include "platform/sodium_secret_protection.h"
#include "providers/config.h"
#include "task_helpers.h"
#include "utils/account_failure_text.h"
#include "utils/api_key_rules.h"
#include "utils/job_status_label.h"
#include "utils/recipient_rules.h"
#include "utils/update_verdict.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
FaxJobRecipient recipient(const QString& number)
{
    FaxJobRecipient result;
    result.faxNumber = number;
    return result;
}
} // namespace

class TestRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void numberEntry_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        QTest::newRow("plus and single blanks") << u"+49 30 123 4567"_s << u""_s;
        QTest::newRow("trailing blank") << u"0301234567 "_s << u""_s;
        QTest::newRow("six digits") << u"123456"_s << u""_s;
        QTest::newRow("32 digits") << QString(32, u'9') << u""_s;
        QTest::newRow("empty") << u""_s << u"Ungültige Faxnummer"_s;
        QTest::newRow("two blanks") << u"030  1234567"_s << u"Die Faxnummer enthält Buchstaben"_s;
        QTest::newRow("five digits") << u"12345"_s << u"Die Faxnummer enthält Buchstaben"_s;
        QTest::newRow("33 digits") << QString(33, u'9') << u"Die Faxnummer enthält Buchstaben"_s;
        QTest::newRow("leading blank") << u" 0301234567"_s << u"Die Faxnummer enthält Buchstaben"_s;
        QTest::newRow("hyphen") << u"030-1234567"_s << u"Die Faxnummer enthält Buchstaben"_s;
        QTest::newRow("line feed at the end") << u"0301234567\n"_s << u"Die Faxnummer enthält Buchstaben"_s;
        QTest::newRow("already listed") << u"0301111111"_s << u"Nummer bereits hinzugefügt"_s;
        QTest::newRow("same digits with a blank is another number") << u"030 1111111"_s << u""_s;
    }
    void numberEntry()
    {
        QFETCH(QString, text);
        QFETCH(QString, error);
        QCOMPARE(RecipientRules::validateEntry(text, {recipient(u"0301111111"_s)}).value_or(QString()), error);
    }

    void lineImport_data()
    {
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("added");
        QTest::addColumn<QString>("message");
        QTest::newRow("duplicate in the text, CR LF, a word")
            << QStringList{} << u"0301234567\r\n0301234567\r\nHallo"_s << 1
            << u"2 Faxnummern in Zwischenablage gefunden.\n1 Faxnummer importiert.\nEin Duplikat ignoriert."_s;
        QTest::newRow("only a listed number") << QStringList{u"0301234567"_s} << u"0301234567"_s << 0
                                              << u"1 Faxnummer in Zwischenablage gefunden.\n0 Faxnummer importiert.\n"
                                                 u"Ein Duplikat ignoriert."_s;
        QTest::newRow("several") << QStringList{u"111111"_s, u"222222"_s} << u"111111\n222222\n333333\n444444"_s << 2
                                 << u"4 Faxnummern in Zwischenablage gefunden.\n2 Faxnummern importiert.\n"
                                    u"2 Duplikate ignoriert."_s;
        QTest::newRow("two on one line") << QStringList{} << u"0301234567;0307654321"_s << 0
                                         << u"Keine Faxnummern zum importieren aus der Zwischenablage gefunden."_s;
    }
    void lineImport()
    {
        QFETCH(QStringList, listed);
        QFETCH(QString, text);
        QFETCH(int, added);
        QFETCH(QString, message);
        QList<FaxJobRecipient> recipients;
        for (const QString& number : listed)
            recipients.append(recipient(number));
        const auto result = RecipientRules::importLines(text, recipients);
        QCOMPARE(result.message, message);
        QCOMPARE(recipients.size(), listed.size() + added);
    }

    void accountFailureTexts_data()
    {
        QTest::addColumn<qint64>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("812") << qint64(812) << u"Das gewählte Brevimo-Konto ist inaktiv."_s;
        QTest::newRow("813") << qint64(813)
                             << u"Das Kundenkonto zum gewählten Brevimo-Konto ist inaktiv oder gesperrt."_s;
        QTest::newRow("820") << qint64(820) << u"Der Schlüssel zum gewählten Brevimo-Konto ist ungültig."_s;
        QTest::newRow("none") << qint64(0) << u"Fehler bei der Authentifizierung mit dem gewählten Brevimo-Konto."_s;
    }
    void accountFailureTexts()
    {
        QFETCH(qint64, code);
        QFETCH(QString, text);
        QCOMPARE(accountFailureText(code), text);
    }

    void statusLabels_data()
    {
        QTest::addColumn<std::optional<FaxJobStatus>>("status");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("colour");
        using S = std::optional<FaxJobStatus>;
        using C = JobStatusLabel::Colour;
        QTest::newRow("scheduling") << S(FaxJobStatus::scheduling) << u"wird eingeplant"_s << int(C::normal);
        QTest::newRow("scheduled") << S(FaxJobStatus::scheduled) << u"eingeplant"_s << int(C::normal);
        QTest::newRow("processing") << S(FaxJobStatus::processing) << u"in Aussendung"_s << int(C::blue);
        QTest::newRow("halted") << S(FaxJobStatus::halted) << u"angehalten"_s << int(C::red);
        QTest::newRow("locked") << S(FaxJobStatus::locked) << u"gesperrt"_s << int(C::red);
        QTest::newRow("finished") << S(FaxJobStatus::finished) << u"abgeschlossen"_s << int(C::green);
        QTest::newRow("error") << S(FaxJobStatus::error) << u"fehlerhaft"_s << int(C::red);
        QTest::newRow("canceled") << S(FaxJobStatus::canceled) << u"abgebrochen"_s << int(C::red);
        QTest::newRow("none") << S() << u"abgeschlossen"_s << int(C::green);
    }
    void statusLabels()
    {
        QFETCH(std::optional<FaxJobStatus>, status);
        QFETCH(QString, label);
        QFETCH(int, colour);
        const JobStatusLabel result = JobStatusLabel::of(status);
        QCOMPARE(result.text, label);
        QCOMPARE(int(result.colour), colour);
    }

    void updateVerdicts_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("recommended");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("buttons"); // u = update, c = continue, q = quit
        const QString support = u"Bitte wenden Sie sich an den Support."_s;
        QTest::newRow("active, update") << u"active"_s << u"3.1.0"_s
                                        << u"Für den Tessaro Brevimo liegt ein Update vor."_s << u"uc"_s;
        QTest::newRow("empty, no update") << u""_s << u"3.0.0"_s << support << u"c"_s;
        QTest::newRow("deprecated, update")
            << u"deprecated"_s << u"3.1.0"_s << u"Für den Tessaro Brevimo liegt ein empfohlenes Update vor."_s
            << u"uc"_s;
        QTest::newRow("deprecated, no update")
            << u"deprecated"_s << u"3.0.0"_s
            << u"Ihre Tessaro Brevimo Version ist veraltet. Leider steht bisher kein Update zur Verfügung!"_s << u"c"_s;
        QTest::newRow("inactive, update")
            << u"inactive"_s << u"3.1.0"_s
            << u"Ihre Version des Tessaro Brevimo wird nicht mehr unterstützt und muss aktualisiert werden!"_s
            << u"u"_s;
        QTest::newRow("inactive, no update") << u"inactive"_s << u"3.0.0"_s
                                             << u"Ihre Version des Tessaro Brevimo wird nicht mehr unterstützt. "
                                                u"Leider steht bisher kein Update zur Verfügung!"_s
                                             << u"q"_s;
        QTest::newRow("unrecognised, update") << u"retired"_s << u"2.9.0"_s << support << u"uc"_s;
        QTest::newRow("unrecognised, no update") << u"retired"_s << u"3.0.0"_s << support << u"c"_s;
    }
    void updateVerdicts()
    {
        QFETCH(QString, status);
        QFETCH(QString, recommended);
        QFETCH(QString, message);
        QFETCH(QString, buttons);
        const UpdateVerdict verdict =
            UpdateVerdict::of(VersionData{u"3.0.0"_s, status, recommended, u"https://x/setup.exe"_s, std::nullopt});
        QCOMPARE(verdict.message, message);
        QCOMPARE(buttons,
                 QString((verdict.offerUpdate ? u"u"_s : QString()) % (verdict.offerContinue ? u"c"_s : QString()) %
                         (verdict.offerQuit ? u"q"_s : QString())));
        QCOMPARE(verdict.title, recommended != u"3.0.0" ? u"Neue Version verfügbar"_s : u"Update Benachrichtigung"_s);
    }

    void keyEntry_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("ignoreOwner");
        QTest::addColumn<QString>("error");
        const QString taken = u"A1b2C3d4E5f6G7h8I9j0K1l2M3n4O5p6"_s;
        QTest::newRow("new key") << u"Zz9Yy8Xx7Ww6Vv5Uu4Tt3Ss2Rr1Qq0Pp"_s << false << u""_s;
        QTest::newRow("31 characters") << QString(31, u'a') << false << u"Muss 32 Zeichen lang sein"_s;
        QTest::newRow("empty") << u""_s << false << u"Muss 32 Zeichen lang sein"_s;
        QTest::newRow("key of another account")
            << taken << false << u"Ein Konto mit diesen Schlüssel existiert bereits"_s;
        QTest::newRow("own key when editing") << taken << true << u""_s;
    }
    void keyEntry()
    {
        QFETCH(QString, key);
        QFETCH(bool, ignoreOwner);
        QFETCH(QString, error);
        QTemporaryDir dir;
        Config config(dir.filePath(u"brevimo.ini"_s),
                      std::make_shared<SodiumSecretProtection>(dir.filePath(u"secret.key"_s)),
                      std::make_shared<NoLegacyKeySource>());
        TestSupport::awaitTask(config.load());
        const ApiAccountPtr owner = ApiAccount::create(u"Kanzlei"_s, u"A1b2C3d4E5f6G7h8I9j0K1l2M3n4O5p6"_s);
        TestSupport::awaitTask(config.addApiAccount(owner));
        QCOMPARE(validateApiKeyEntry(config, key, ignoreOwner ? owner : nullptr).value_or(QString()), error);
    }
};

QTEST_GUILESS_MAIN(TestRules)
#include "tst_rules.moc"
