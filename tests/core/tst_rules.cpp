/*
 * Checks the rules that decide what the user may enter and what is shown: fax numbers, clipboard
 * import, job and recipient results, the send window, the update notice and the entry of API keys.
 * The rules get their surroundings as arguments, such as the recipient list, the message provider,
 * the clock or the configuration, so each row sets up its own. ResultCodes supplies a small set of
 * messages to the two tests that need them. initTestCase fixes the time zone first, because local
 * dates in the rows depend on it.
 */
#include "fake_legacy_key_source.h"
#include "platform/sodium_secret_protection.h"
#include "providers/config.h"
#include "providers/result_code_provider.h"
#include "rules/account_failure_text.h"
#include "rules/api_key_rules.h"
#include "rules/job_status_label.h"
#include "rules/recipient_result.h"
#include "rules/recipient_rules.h"
#include "rules/send_window.h"
#include "rules/update_verdict.h"
#include "task_helpers.h"
#include "utils/clock.h"

#include <QFile>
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

using Status = std::optional<FaxJobStatus>;
using Code = std::optional<qint64>;
using Colour = StatusColour;
using Symbol = RecipientResult::Symbol;

// Messages for three codes: one starting with a capital, one with a capital umlaut, and one entry
// without a German text.
class ResultCodes
{
public:
    // The file is closed before loading, so that its content is on disk by then. Loading is waited
    // for, so the messages are there as soon as the object exists.
    ResultCodes()
    {
        QFile file(_dir.filePath(u"codes.json"_s));
        if (file.open(QIODevice::WriteOnly))
            file.write(R"({"100": {"messageGerman": "Der Anschluss des Empfängers ist besetzt"},
                           "107": {"messageGerman": "Übertragung abgebrochen"},
                           "999": {"messageEnglish": "English only"}})");
        file.close();
        TestSupport::awaitTask(provider.load(file.fileName()));
    }

    ResultCodeProvider provider;

private:
    // Declared after provider, so it is removed before it. The constructor's body may use both,
    // since members exist by then.
    QTemporaryDir _dir;
};

// Without a zone argument QDateTime takes local time, so the instant depends on the TZ set in
// initTestCase.
QDateTime local(int year, int month, int day, int hour, int minute)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute));
}
} // namespace

class TestRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before the first test and its rows, so even dates built in a _data slot
    // get this zone. It stays for the whole run.
    void initTestCase()
    {
        // Local dates of the send window: a zone with summer time, whatever the machine's zone is.
        qputenv("TZ", "Europe/Berlin");
    }

    void numberEntry_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        QTest::newRow("plus and single blanks") << u"+49 30 123 4567"_s << u""_s;
        // A single blank at the end is part of what the rule accepts as written.
        QTest::newRow("trailing blank") << u"0301234567 "_s << u""_s;
        // Together with the rows for 5, 32 and 33 digits this marks the limits: 6 to 32 digits are
        // accepted, both ends included.
        QTest::newRow("six digits") << u"123456"_s << u""_s;
        QTest::newRow("32 digits") << QString(32, u'9') << u""_s;
        QTest::newRow("empty") << u""_s << u"Ungültige Faxnummer"_s;
        // From here to the line feed, the entry is not in the form that is sent, yet it is
        // accepted, because separators and surrounding space can be normalised away.
        QTest::newRow("two blanks") << u"030  1234567"_s << u""_s;
        QTest::newRow("leading blank") << u" 0301234567"_s << u""_s;
        QTest::newRow("hyphen") << u"030-1234567"_s << u""_s;
        QTest::newRow("line feed at the end") << u"0301234567\n"_s << u""_s;
        QTest::newRow("letters") << u"030 12ab567"_s << u"Die Faxnummer enthält Buchstaben"_s;
        QTest::newRow("a name") << u"Berger"_s << u"Die Faxnummer enthält Buchstaben"_s;
        QTest::newRow("other signs") << u"030#1234567"_s << u"Die Faxnummer enthält ungültige Zeichen"_s;
        // A plus is allowed only at the start; elsewhere it counts as an invalid character.
        QTest::newRow("plus inside") << u"030+1234567"_s << u"Die Faxnummer enthält ungültige Zeichen"_s;
        QTest::newRow("five digits") << u"12345"_s << u"Die Faxnummer hat zu wenige Ziffern"_s;
        // Only digits count towards the limit: nine characters, but five digits.
        QTest::newRow("five digits, written apart") << u"(12) 3-45"_s << u"Die Faxnummer hat zu wenige Ziffern"_s;
        QTest::newRow("33 digits") << QString(33, u'9') << u"Die Faxnummer hat zu viele Ziffern"_s;
        // Nothing is left once separators are gone, so the message is the one for an empty entry,
        // not the one for too few digits.
        QTest::newRow("only separators") << u" / - "_s << u"Ungültige Faxnummer"_s;
        QTest::newRow("already listed") << u"0301111111"_s << u"Nummer bereits hinzugefügt"_s;
        QTest::newRow("same number with a blank") << u"030 1111111"_s << u"Nummer bereits hinzugefügt"_s;
        // Matches the second listed number, +49 30 1111111, because 00 at the start is compared as
        // a plus.
        QTest::newRow("same number with 0049") << u"0049 30 1111111"_s << u"Nummer bereits hinzugefügt"_s;
        QTest::newRow("other digits") << u"030 1111112"_s << u""_s;
        // Seven Arabic-Indic digits. Unicode calls them digits, but only 0 to 9 are accepted, so
        // they are reported as invalid characters.
        QTest::newRow("digits of another script")
            << u"\u0660\u0661\u0662\u0663\u0664\u0665\u0666"_s << u"Die Faxnummer enthält ungültige Zeichen"_s;
        // A plus is not a separator, so it is not treated as empty; there are simply no digits
        // behind it.
        QTest::newRow("only a plus") << u"+"_s << u"Die Faxnummer hat zu wenige Ziffern"_s;
    }
    void numberEntry()
    {
        QFETCH(QString, text);
        QFETCH(QString, error);
        // No error arrives as an empty optional and is compared as "". The loop after it holds
        // matchesNumberRule to recipientRegEx, for the typed and the normalised text. A line feed
        // must always fail: in Perl-compatible expressions a closing $ also matches before a final
        // line feed, so the expression alone may say yes.
        QCOMPARE(RecipientRules::validateEntry(text, {recipient(u"0301111111"_s), recipient(u"+49 30 1111111"_s)})
                     .value_or(QString()),
                 error);
        // The rule as it is checked agrees with the rule as it is written.
        for (const QString& number : {text, RecipientRules::normalizedNumber(text)})
            QCOMPARE(RecipientRules::matchesNumberRule(number),
                     !number.contains(u'\n') && RecipientRules::recipientRegEx().match(number).hasMatch());
    }

    // Numbers as people write them on letterheads, in address books and as links, in the form that is
    // listed and sent; a number the rule accepts as written stays as it is.
    void normalizedNumbers_data()
    {
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("listed");
        // A run of separators becomes one blank: " / " and "-" each leave a single one.
        QTest::newRow("slash and hyphen") << u"0221 / 123-45"_s << u"0221 123 45"_s;
        // A bracket at the very start leaves no blank behind.
        QTest::newRow("area code in brackets") << u"(040) 98 76-5"_s << u"040 98 76 5"_s;
        QTest::newRow("letterhead") << u"030 / 123 45-67"_s << u"030 123 45 67"_s;
        // The bracketed 0 is dialled only within the country, so it is dropped after a country
        // code.
        QTest::newRow("trunk prefix after the country code") << u"+49 (0)89 123-456"_s << u"+49 89 123 456"_s;
        QTest::newRow("trunk prefix without blanks") << u"+49(0)89/123456"_s << u"+49 89 123456"_s;
        QTest::newRow("dots") << u"089.123.456"_s << u"089 123 456"_s;
        QTest::newRow("blank after the plus") << u"+ 49 30 1234567"_s << u"+49 30 1234567"_s;
        QTest::newRow("tel address") << u"tel:+49-30-1234567"_s << u"+49 30 1234567"_s;
        // The tel: prefix is recognised in capitals too, and everything from the semicolon on is
        // dropped, so ext=12 does not add digits to the number.
        QTest::newRow("tel address with a parameter") << u"TEL:+49.30.1234567;ext=12"_s << u"+49 30 1234567"_s;
        QTest::newRow("tabs and line breaks around") << u"\t0301234567\r\n"_s << u"0301234567"_s;
        // The trailing blank stays, because a number that already meets the rule is returned
        // untouched.
        QTest::newRow("accepted as written") << u"+4930 123 4567 "_s << u"+4930 123 4567 "_s;
        // Letters are not removed, so that validateEntry can still report them; dropping them
        // would turn a typing error into another number.
        QTest::newRow("a letter stays") << u"030-12ab"_s << u"030 12ab"_s;
    }
    void normalizedNumbers()
    {
        QFETCH(QString, written);
        QFETCH(QString, listed);
        QCOMPARE(RecipientRules::normalizedNumber(written), listed);
        // Normalising a second time must change nothing, so it does no harm to pass a listed
        // number through again.
        QCOMPARE(RecipientRules::normalizedNumber(listed), listed);
    }

    // Two ways of writing a number are one number when they differ only in blanks, hyphens, slashes, dots
    // and brackets, or in "00" against "+" at the start.
    void comparableNumbers_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("same");
        QTest::newRow("blank") << u"030 1234567"_s << u"0301234567"_s << true;
        QTest::newRow("hyphen, slash, blanks") << u"030/123 45-67"_s << u"0301234567"_s << true;
        QTest::newRow("dots") << u"030.123.45.67"_s << u"0301234567"_s << true;
        QTest::newRow("brackets") << u"(030) [1234567]"_s << u"0301234567"_s << true;
        QTest::newRow("tab and no-break space") << u"030\t123\u00A04567"_s << u"0301234567"_s << true;
        // Comparison only strips the brackets and keeps the 0 inside: both sides become
        // +490301234567. Dropping that 0 is the work of normalizedNumber, not of comparableNumber.
        QTest::newRow("00 and +") << u"0049 (0)30 1234567"_s << u"+49030 1234567"_s << true;
        // The 00 here stands after a 3, so it is not read as a plus.
        QTest::newRow("00 only at the start") << u"0300 1234"_s << u"+300 1234"_s << false;
        // A national number and its international form remain two numbers, since no country is
        // assumed.
        QTest::newRow("no country code guessed") << u"030 1234567"_s << u"+49 30 1234567"_s << false;
        QTest::newRow("other digits") << u"030 1234567"_s << u"030 1234568"_s << false;
        QTest::newRow("plus kept") << u"+4930123456"_s << u"4930123456"_s << false;
    }
    void comparableNumbers()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, same);
        QCOMPARE(RecipientRules::comparableNumber(first) == RecipientRules::comparableNumber(second), same);
        // isListed has to agree with the comparison above, as it decides what counts as a
        // duplicate.
        QCOMPARE(RecipientRules::isListed({recipient(first)}, second), same);
    }

    void lineImport_data()
    {
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("added");
        QTest::addColumn<QString>("message");
        // Two numbers are found, one is added and one is a repeat within the same text. "Hallo" is
        // not counted at all, and CR LF acts as one line break.
        QTest::newRow("duplicate in the text, CR LF, a word")
            << QStringList{} << u"0301234567\r\n0301234567\r\nHallo"_s << 1
            << u"2 Faxnummern in Zwischenablage gefunden.\n1 Faxnummer importiert.\nEin Duplikat ignoriert."_s;
        // The singular is used for 0 as well as for 1 in the line on imported numbers, and a
        // single duplicate is written as a word.
        QTest::newRow("only a listed number") << QStringList{u"0301234567"_s} << u"0301234567"_s << 0
                                              << u"1 Faxnummer in Zwischenablage gefunden.\n0 Faxnummer importiert.\n"
                                                 u"Ein Duplikat ignoriert."_s;
        QTest::newRow("several") << QStringList{u"111111"_s, u"222222"_s} << u"111111\n222222\n333333\n444444"_s << 2
                                 << u"4 Faxnummern in Zwischenablage gefunden.\n2 Faxnummern importiert.\n"
                                    u"2 Duplikate ignoriert."_s;
        // The first two lines repeat the listed number. The third is new, as 0049 30 is not
        // matched with 030, and the fourth repeats the third. That makes 1 added and 3 duplicates,
        // and shows that numbers added during the import count as listed at once.
        QTest::newRow("one number written four ways")
            << QStringList{u"030 1234567"_s} << u"0301234567\r\n030 123 4567\r\n0049 30 1234567\r\n+49 30 1234567"_s
            << 1 << u"4 Faxnummern in Zwischenablage gefunden.\n1 Faxnummer importiert.\n3 Duplikate ignoriert."_s;
        // The first line is the listed number in another spelling. The other two are new: +49 30
        // 1234567 is not matched with 0301234567.
        QTest::newRow("as on letterheads")
            << QStringList{u"0301234567"_s} << u"030 / 123 45-67\n(040) 98 76-5\n+49 (0)30 123-4567"_s << 2
            << u"3 Faxnummern in Zwischenablage gefunden.\n2 Faxnummern importiert.\nEin Duplikat ignoriert."_s;
        // Only line breaks separate numbers. A line holding two of them is no valid number, so
        // neither is imported.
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
        // Adds to the list it is given; the size below is therefore the listed numbers plus the
        // added ones.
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
        // A code without a text of its own gets the general message.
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
        // Whether the service may still move the job on: what a shown status is read again for.
        QTest::addColumn<bool>("final");
        using S = std::optional<FaxJobStatus>;
        using C = JobStatusLabel::Colour;
        QTest::newRow("scheduling") << S(FaxJobStatus::scheduling) << u"wird eingeplant"_s << int(C::normal) << false;
        QTest::newRow("scheduled") << S(FaxJobStatus::scheduled) << u"eingeplant"_s << int(C::normal) << false;
        QTest::newRow("processing") << S(FaxJobStatus::processing) << u"in Aussendung"_s << int(C::blue) << false;
        // Red does not mean that the job is over: halted and locked jobs may still move on, unlike
        // those with an error or canceled ones.
        QTest::newRow("halted") << S(FaxJobStatus::halted) << u"angehalten"_s << int(C::red) << false;
        QTest::newRow("locked") << S(FaxJobStatus::locked) << u"gesperrt"_s << int(C::red) << false;
        QTest::newRow("finished") << S(FaxJobStatus::finished) << u"abgeschlossen"_s << int(C::green) << true;
        QTest::newRow("error") << S(FaxJobStatus::error) << u"fehlerhaft"_s << int(C::red) << true;
        QTest::newRow("canceled") << S(FaxJobStatus::canceled) << u"abgebrochen"_s << int(C::red) << true;
        // A job without a status is labelled like a finished one and counts as final, so it is not
        // read again.
        QTest::newRow("none") << S() << u"abgeschlossen"_s << int(C::green) << true;
    }
    void statusLabels()
    {
        QFETCH(std::optional<FaxJobStatus>, status);
        QFETCH(QString, label);
        QFETCH(int, colour);
        QFETCH(bool, final);
        const JobStatusLabel result = JobStatusLabel::of(status);
        QCOMPARE(result.text, label);
        QCOMPARE(int(result.colour), colour);
        QCOMPARE(JobStatusLabel::isFinal(status), final);
    }

    void statusRows_data()
    {
        QTest::addColumn<Status>("status");
        QTest::addColumn<Code>("errorCode");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("text");
        QTest::addColumn<Colour>("colour");
        // The label changes with the outcome: "Fehler:" for a job with an error or without a
        // status, "Status:" for the others.
        const QString status = u"Status:"_s;
        const QString error = u"Fehler:"_s;
        QTest::newRow("scheduling") << Status(FaxJobStatus::scheduling) << Code() << status << u"wird eingeplant"_s
                                    << Colour::normal;
        QTest::newRow("scheduled") << Status(FaxJobStatus::scheduled) << Code() << status << u"eingeplant"_s
                                   << Colour::normal;
        // The wording differs from JobStatusLabel, which calls the same status "in Aussendung".
        QTest::newRow("processing") << Status(FaxJobStatus::processing) << Code() << status << u"im Versand"_s
                                    << Colour::blue;
        QTest::newRow("halted") << Status(FaxJobStatus::halted) << Code() << status << u"angehalten"_s << Colour::red;
        QTest::newRow("locked") << Status(FaxJobStatus::locked) << Code() << status << u"gesperrt"_s << Colour::red;
        // Code 100 has a message, but it must not be shown unless the row is an error.
        QTest::newRow("finished, a code is no error")
            << Status(FaxJobStatus::finished) << Code(100) << status << u"abgeschlossen"_s << Colour::green;
        QTest::newRow("canceled") << Status(FaxJobStatus::canceled) << Code() << status << u"abgebrochen"_s
                                  << Colour::red;
        // The text follows a label, so its first letter is made small: "Der Anschluss" becomes
        // "der Anschluss".
        QTest::newRow("error with a message") << Status(FaxJobStatus::error) << Code(100) << error
                                              << u"der Anschluss des Empfängers ist besetzt"_s << Colour::red;
        // The small first letter has to work beyond ASCII: Ü becomes ü.
        QTest::newRow("error, message starting with an umlaut")
            << Status(FaxJobStatus::error) << Code(107) << error << u"übertragung abgebrochen"_s << Colour::red;
        // Without a German text the row falls back to "fehler!", just as it does without a code.
        QTest::newRow("error, entry without German text")
            << Status(FaxJobStatus::error) << Code(999) << error << u"fehler!"_s << Colour::red;
        QTest::newRow("error without code")
            << Status(FaxJobStatus::error) << Code() << error << u"fehler!"_s << Colour::red;
        // Here a missing status is shown as an error, in contrast to JobStatusLabel, which shows
        // it as finished. Keep the two apart when changing either.
        QTest::newRow("no status, with a message")
            << Status() << Code(100) << error << u"der Anschluss des Empfängers ist besetzt"_s << Colour::red;
        QTest::newRow("no status, no code") << Status() << Code() << error << u"fehler!"_s << Colour::red;
    }
    void statusRows()
    {
        QFETCH(Status, status);
        QFETCH(Code, errorCode);
        QFETCH(QString, label);
        QFETCH(QString, text);
        QFETCH(Colour, colour);
        const ResultCodes codes;
        FaxJob job;
        job.status = status;
        job.errorCode = errorCode;
        const JobStatusRow row = JobStatusRow::of(job, codes.provider);
        QCOMPARE(row.label, label);
        QCOMPARE(row.text, text);
        QCOMPARE(row.colour, colour);
    }

    void recipientResults_data()
    {
        QTest::addColumn<std::optional<QString>>("resultText");
        QTest::addColumn<Code>("resultCode");
        QTest::addColumn<Status>("jobStatus");
        QTest::addColumn<QString>("text");
        QTest::addColumn<Colour>("colour");
        QTest::addColumn<Symbol>("symbol");
        using Text = std::optional<QString>;
        const Text busy = u"LINE BUSY"_s;
        // The text "OK" settles the result alone: neither code 100, which has an error message,
        // nor a canceled job changes it.
        QTest::newRow("OK, whatever the code") << Text(u"OK"_s) << Code(100) << Status(FaxJobStatus::finished)
                                               << u"OK"_s << Colour::green << Symbol::checkMark;
        QTest::newRow("OK on a canceled job") << Text(u"OK"_s) << Code(0) << Status(FaxJobStatus::canceled) << u"OK"_s
                                              << Colour::green << Symbol::checkMark;
        // Without a result text the job's status decides: canceled and halted are shown as
        // failures, while a job being sent or without status is shown as still waiting.
        QTest::newRow("no result, job canceled") << Text() << Code() << Status(FaxJobStatus::canceled)
                                                 << u"abgebrochen"_s << Colour::red << Symbol::failedMessage;
        QTest::newRow("no result, job halted") << Text() << Code() << Status(FaxJobStatus::halted) << u"angehalten"_s
                                               << Colour::red << Symbol::failedMessage;
        QTest::newRow("no result, job sending") << Text() << Code() << Status(FaxJobStatus::processing)
                                                << u"wird eingeplant"_s << Colour::normal << Symbol::clock;
        QTest::newRow("no result, job without status")
            << Text() << Code() << Status() << u"wird eingeplant"_s << Colour::normal << Symbol::clock;
        // The order of sources for a failure is the message for the code, then the result text.
        // The message keeps its capital letter here, unlike in JobStatusRow.
        QTest::newRow("failed, code with a message, not lower-cased")
            << busy << Code(100) << Status(FaxJobStatus::halted) << u"Der Anschluss des Empfängers ist besetzt"_s
            << Colour::red << Symbol::failedMessage;
        // Code 4711 is not in the loaded messages, so the result text itself is shown.
        QTest::newRow("failed, code not listed") << busy << Code(4711) << Status(FaxJobStatus::finished)
                                                 << u"LINE BUSY"_s << Colour::red << Symbol::failedMessage;
        QTest::newRow("failed, entry without German text") << busy << Code(999) << Status(FaxJobStatus::finished)
                                                           << u"LINE BUSY"_s << Colour::red << Symbol::failedMessage;
        QTest::newRow("failed, no code") << busy << Code() << Status(FaxJobStatus::error) << u"LINE BUSY"_s
                                         << Colour::red << Symbol::failedMessage;
        // The comparison with "OK" is exact, capitals included.
        QTest::newRow("lower-case ok is a failure") << Text(u"ok"_s) << Code() << Status(FaxJobStatus::finished)
                                                    << u"ok"_s << Colour::red << Symbol::failedMessage;
        // An empty text is still a result. It counts as a failure with nothing to show, whereas no
        // text at all means waiting.
        QTest::newRow("empty result text")
            << Text(u""_s) << Code() << Status(FaxJobStatus::finished) << u""_s << Colour::red << Symbol::failedMessage;
    }
    void recipientResults()
    {
        QFETCH(std::optional<QString>, resultText);
        QFETCH(Code, resultCode);
        QFETCH(Status, jobStatus);
        QFETCH(QString, text);
        QFETCH(Colour, colour);
        QFETCH(Symbol, symbol);
        const ResultCodes codes;
        // Hides the helper function of the same name for the rest of this function.
        FaxJobRecipient recipient;
        recipient.faxNumber = u"0301234567"_s;
        recipient.resultText = resultText;
        recipient.resultCode = resultCode;
        const RecipientResult result = RecipientResult::of(recipient, jobStatus, codes.provider);
        QCOMPARE(result.text, text);
        QCOMPARE(result.colour, colour);
        QCOMPARE(result.symbol, symbol);
    }

    // The window is judged in local time; a fixed zone with a change to summer time makes the 14 days of
    // seconds observable.
    void sendWindow_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<bool>("accepted");
        // The window then runs from 10 June to 24 June, both days whole: 14 days after today is
        // the last one.
        const QDateTime now = local(2025, 6, 10, 14, 30);
        QTest::newRow("now") << now << now << true;
        // Only the date counts at the start, so a time that has already passed today is accepted.
        QTest::newRow("earlier today") << now << local(2025, 6, 10, 0, 0) << true;
        QTest::newRow("yesterday's last minute") << now << local(2025, 6, 9, 23, 59) << false;
        QTest::newRow("last day, last minute") << now << local(2025, 6, 24, 23, 59) << true;
        QTest::newRow("day after the last") << now << local(2025, 6, 25, 0, 0) << false;
        // Berlin is two hours ahead of UTC in June: 21:59 UTC is 23:59 on 24 June, while 22:00 UTC
        // in the next row is already midnight on 25 June.
        QTest::newRow("given in UTC, local date is the last day")
            << now << QDateTime(QDate(2025, 6, 24), QTime(21, 59), Qt::UTC) << true;
        QTest::newRow("given in UTC, local date is the day after")
            << now << QDateTime(QDate(2025, 6, 24), QTime(22, 0), Qt::UTC) << false;
        // Over the change to summer time, 1,209,600 seconds after 23:30 is 00:30 fifteen days on.
        QTest::newRow("over the change to summer time")
            << local(2025, 3, 20, 23, 30) << local(2025, 4, 4, 8, 0) << true;
        QTest::newRow("invalid time") << now << QDateTime() << false;
    }
    void sendWindow()
    {
        QFETCH(QDateTime, now);
        QFETCH(QDateTime, time);
        QFETCH(bool, accepted);
        // The braces matter: with round brackets the line would declare a function that takes a
        // FixedClock named now.
        const SendWindow window{FixedClock(now)};
        QCOMPARE(window.firstDate(), now.date());
        QCOMPARE(window.contains(time), accepted);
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
        // No update and nothing known against the version: the general text on support appears,
        // and the user can only go on.
        QTest::newRow("empty, no update") << u""_s << u"3.0.0"_s << support << u"c"_s;
        QTest::newRow("deprecated, update")
            << u"deprecated"_s << u"3.1.0"_s << u"Für den Tessaro Brevimo liegt ein empfohlenes Update vor."_s
            << u"uc"_s;
        QTest::newRow("deprecated, no update")
            << u"deprecated"_s << u"3.0.0"_s
            << u"Ihre Tessaro Brevimo Version ist veraltet. Leider steht bisher kein Update zur Verfügung!"_s << u"c"_s;
        // An inactive version must not be used further: with an update the only way on is to
        // install it, and without one the only way is to quit.
        QTest::newRow("inactive, update")
            << u"inactive"_s << u"3.1.0"_s
            << u"Ihre Version des Tessaro Brevimo wird nicht mehr unterstützt und muss aktualisiert werden!"_s
            << u"u"_s;
        QTest::newRow("inactive, no update") << u"inactive"_s << u"3.0.0"_s
                                             << u"Ihre Version des Tessaro Brevimo wird nicht mehr unterstützt. "
                                                u"Leider steht bisher kein Update zur Verfügung!"_s
                                             << u"q"_s;
        // 2.9.0 is lower than the installed 3.0.0 and is still offered, because a differing
        // version is enough.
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
        // The letters are joined in the order u, c, q, so the rows must list them in that order.
        QCOMPARE(buttons,
                 QString((verdict.offerUpdate ? u"u"_s : QString()) % (verdict.offerContinue ? u"c"_s : QString()) %
                         (verdict.offerQuit ? u"q"_s : QString())));
        // The title depends only on whether the recommended version differs from 3.0.0, not on the
        // status.
        QCOMPARE(verdict.title, recommended != u"3.0.0" ? u"Neue Version verfügbar"_s : u"Update Benachrichtigung"_s);
    }

    void keyEntry_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("ignoreOwner");
        QTest::addColumn<QString>("error");
        // Has to be the same text as the key given to owner in keyEntry; otherwise the two rows
        // using it would test nothing about duplicates.
        const QString taken = u"A1b2C3d4E5f6G7h8I9j0K1l2M3n4O5p6"_s;
        QTest::newRow("new key") << u"Zz9Yy8Xx7Ww6Vv5Uu4Tt3Ss2Rr1Qq0Pp"_s << false << u""_s;
        QTest::newRow("31 characters") << QString(31, u'a') << false << u"Muss 32 Zeichen lang sein"_s;
        QTest::newRow("empty") << u""_s << false << u"Muss 32 Zeichen lang sein"_s;
        QTest::newRow("key of another account")
            << taken << false << u"Ein Konto mit diesen Schlüssel existiert bereits"_s;
        // When an account is edited, it is left out of the search, so keeping its own key is no
        // duplicate.
        QTest::newRow("own key when editing") << taken << true << u""_s;
    }
    void keyEntry()
    {
        QFETCH(QString, key);
        QFETCH(bool, ignoreOwner);
        QFETCH(QString, error);
        QTemporaryDir dir;
        // Both the settings and the key file lie in the row's temporary directory, so rows share
        // nothing and the user's own settings are not touched.
        Config config(dir.filePath(u"brevimo.ini"_s),
                      std::make_shared<SodiumSecretProtection>(dir.filePath(u"secret.key"_s)),
                      std::make_shared<NoLegacyKeySource>());
        TestSupport::awaitTask(config.load());
        const ApiAccountPtr owner = ApiAccount::create(u"Kanzlei"_s, u"A1b2C3d4E5f6G7h8I9j0K1l2M3n4O5p6"_s);
        // The account must be in the configuration before the key is judged, hence the wait.
        TestSupport::awaitTask(config.addApiAccount(owner));
        // A null account stands for a new entry, which is compared with every account.
        QCOMPARE(validateApiKeyEntry(config, key, ignoreOwner ? owner : nullptr).value_or(QString()), error);
    }
};

QTEST_GUILESS_MAIN(TestRules)
#include "tst_rules.moc"
