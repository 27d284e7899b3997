/*
 * Tests the address lookup behind a recipient input and the import of fax numbers from the
 * clipboard. The lookup tests enter text with setText, end the pause with FakeTimer::fire, answer
 * or fail the searches that FakeSearch has recorded, and compare the state the lookup shows. No
 * real waiting is involved, so a test decides which search is still open when the next one falls
 * due. Fresh objects are built before each test and taken down afterwards, the lookup before the
 * search it uses. The clipboard tests need neither timer nor search: they pass a text and a
 * recipient list to ClipboardImport and compare the list and the message.
 */
#include "forms/clipboard_import.h"
#include "forms/recipient_lookup.h"
#include "held_answers.h"
#include "vezOre/vezore_exception.h"

#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;
using Kind = RecipientLookup::State::Kind;

// Lets a data column carry a prepared failure; an empty pointer there stands for a search that
// succeeds.
Q_DECLARE_METATYPE(std::exception_ptr)

namespace {

// A wait that only ends when the test fires it.
class FakeTimer : public LookupTimer
{
public:
    void start(std::chrono::milliseconds interval) override
    {
        running = true;
        lastInterval = interval;
        // Counting the starts shows a wait begun anew, which `running` alone cannot tell from one
        // that simply went on.
        ++starts;
    }
    void stop() override { running = false; }
    void fire()
    {
        // Firing a stopped timer is a test failure, and QVERIFY then returns before the callback
        // runs.
        QVERIFY(running);
        // Cleared before the callback, so that a wait started from within onTimeout() is not
        // marked as stopped afterwards.
        running = false;
        onTimeout();
    }

    bool running = false;
    int starts = 0;
    std::chrono::milliseconds lastInterval{0};
};

// An address book search whose answers the test hands out one by one, in any order.
using FakeSearch = TestSupport::HeldAnswers<QString, VezOreListResult<Address>>;

// An answer of the address book search with these entries.
VezOreListResult<Address> found(QList<Address> addresses)
{
    VezOreListResult<Address> result;
    result.data = std::move(addresses);
    // Taken from the result's own list, because `addresses` has been moved from by now.
    result.total = result.data.size();
    return result;
}

Address address(const QString& name, const QString& faxNumber)
{
    Address entry;
    // All entries share one id, so the tests tell them apart by their fax numbers.
    entry.id = 1;
    entry.name = name;
    entry.faxNumber = faxNumber;
    return entry;
}

// The hint entry becomes the word "hint", while an address without a number stays an empty string,
// so the two cannot be confused in a comparison.
QStringList numbersOf(const QList<Address>& suggestions)
{
    QStringList numbers;
    for (const Address& suggestion : suggestions)
        numbers.append(RecipientLookup::isHint(suggestion) ? u"hint"_s : suggestion.faxNumber);
    return numbers;
}

QStringList numbersOf(const QList<FaxJobRecipient>& recipients)
{
    QStringList numbers;
    for (const FaxJobRecipient& recipient : recipients)
        numbers.append(recipient.faxNumber);
    return numbers;
}

FaxJobRecipient recipient(const QString& faxNumber)
{
    FaxJobRecipient entry;
    entry.faxNumber = faxNumber;
    return entry;
}

} // namespace

class TestRecipientLookup : public QObject
{
    Q_OBJECT

    // Declared before the lookup, so the lookup goes first and the search then closes what is still open.
    std::unique_ptr<FakeSearch> _search;
    // Points to the timer that init() hands over to the lookup, so it must not be used once
    // _lookup has been reset.
    FakeTimer* _timer = nullptr;
    // The lookup reads this list through a callback that copies it at each call. A test can
    // therefore add recipients between the search and its answer.
    QList<FaxJobRecipient> _recipients;
    std::unique_ptr<RecipientLookup> _lookup;

    // As an int the kind fits the int columns of the data tables, and QCOMPARE can print it.
    int shownKind() const { return int(_lookup->state().kind); }

private Q_SLOTS:
    // Runs before each test function and each data row, so no text, recipient or open search
    // carries over.
    void init()
    {
        _search = std::make_unique<FakeSearch>();
        _recipients.clear();
        auto timer = std::make_unique<FakeTimer>();
        // The pointer has to be taken before the timer is moved into the lookup.
        _timer = timer.get();
        _lookup = std::make_unique<RecipientLookup>(
            _search->function(), [this] { return _recipients; }, std::move(timer));
    }

    void cleanup()
    {
        // The lookup goes first, for the same reason that orders the members above.
        _lookup.reset();
        _search.reset();
    }

    void waitsForThreeCharactersAndAPause()
    {
        _lookup->setText(u"01"_s);
        QVERIFY(!_timer->running);
        _lookup->setText(u"012"_s);
        QVERIFY(_timer->running);
        QCOMPARE(_timer->lastInterval.count(), 300);
        QCOMPARE(_search->count(), 0);

        // Falling back below 3 characters drops the wait; the next change starts it anew.
        _lookup->setText(u"01"_s);
        QVERIFY(!_timer->running);
        _lookup->setText(u"013"_s);
        _lookup->setText(u"0134"_s);
        // "012", "013" and "0134" each started the wait; the two texts of 2 characters started
        // none.
        QCOMPARE(_timer->starts, 3);
        QCOMPARE(_search->count(), 0);
        QCOMPARE(shownKind(), int(Kind::hidden));

        _timer->fire();
        QCOMPARE(_search->count(), 1);
        // Only the text at the end of the pause is sent; "012" and "013" never reach the service.
        QCOMPARE(_search->at(0)->argument, u"0134"_s);
        QCOMPARE(shownKind(), int(Kind::progress));
    }

    void runsOneAtATimeAndEndsOnTheLatestText()
    {
        QList<int> shown;
        // Records every state change in order, so a needless extra one would show up in the
        // comparison below.
        connect(_lookup.get(), &RecipientLookup::stateChanged, this,
                [&](const RecipientLookup::State& state) { shown.append(int(state.kind)); });

        _lookup->setText(u"030"_s);
        _timer->fire();
        _lookup->setText(u"0301"_s);
        _timer->fire();
        // Typed after the second wait ran out but before the first answer came. The held-back
        // lookup must therefore take this text and not "0301".
        _lookup->setText(u"03012"_s);
        // The second lookup fell due while the first runs: held back, not sent.
        QCOMPARE(_search->count(), 1);

        FakeSearch::answer(_search->at(0), found({address(u"Alt"_s, u"030 1"_s)}));
        // The held-back lookup is sent with the text of this moment; meanwhile the older answer stays.
        QCOMPARE(_search->count(), 2);
        QCOMPARE(_search->at(1)->argument, u"03012"_s);
        QCOMPARE(_search->openCount(), 1);
        QVERIFY(_lookup->isRunning());
        QCOMPARE(numbersOf(_lookup->state().suggestions), QStringList({u"hint"_s, u"030 1"_s}));

        FakeSearch::answer(_search->at(1), found({address(u"Neu"_s, u"03012 9"_s)}));
        QCOMPARE(numbersOf(_lookup->state().suggestions), QStringList({u"hint"_s, u"03012 9"_s}));
        // Two searches give three changes: progress for the first, then one per answer. The second
        // shows no progress, since the suggestions of the first stay in place until it ends.
        QCOMPARE(shown, QList<int>({int(Kind::progress), int(Kind::suggestions), int(Kind::suggestions)}));

        // The wait begun by the last change still runs out into one more lookup for the same text.
        _timer->fire();
        // The text is the one just answered, and it is asked again all the same.
        QCOMPARE(_search->at(2)->argument, u"03012"_s);
        FakeSearch::fail(_search->at(2), std::make_exception_ptr(ConnectionException(u"offline"_s)));
        QCOMPARE(shownKind(), int(Kind::failure));
        // A failure is a previous answer too: it stays while the next lookup runs.
        _lookup->setText(u"030123"_s);
        _timer->fire();
        QCOMPARE(shownKind(), int(Kind::failure));
        QCOMPARE(_search->openCount(), 1);
    }

    void shortTextHidesAndDropsTheHeldBackLookup()
    {
        _lookup->setText(u"040"_s);
        _timer->fire();
        FakeSearch::answer(_search->at(0), found({address(u"A"_s, u"040 1"_s)}));
        _lookup->setText(u"0401"_s);
        _timer->fire();
        _lookup->setText(u"04012"_s);
        _timer->fire();
        // "0401" is the second search and still open, so the lookup for "04012" is held back and
        // not counted.
        QCOMPARE(_search->count(), 2);

        _lookup->setText(u"04"_s);
        QCOMPARE(shownKind(), int(Kind::hidden));
        // The answer to a search that was open when the text became too short must not bring the
        // box back.
        FakeSearch::answer(_search->at(1), found({address(u"B"_s, u"040 2"_s)}));
        QCOMPARE(shownKind(), int(Kind::hidden));
        // Still 2: the short text dropped the held-back lookup, which would otherwise have been
        // sent on this answer.
        QCOMPARE(_search->count(), 2);
        QVERIFY(!_timer->running);

        // The box came down, so the next lookup starts from the progress state.
        _lookup->setText(u"049"_s);
        _timer->fire();
        QCOMPARE(shownKind(), int(Kind::progress));
    }

    void answers_data()
    {
        QTest::addColumn<QList<Address>>("addresses");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<std::exception_ptr>("failure");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("suggestions");
        QTest::addColumn<QString>("failureText");
        QTest::addColumn<QString>("failureDetails");

        // "0301" and "030 1" are the same number written differently, so listing one of them has
        // to remove both.
        const QList<Address> three{address(u"A"_s, u"0301"_s), address(u"B"_s, u"030 1"_s), address(u"C"_s, u"0302"_s)};
        QTest::newRow("hint first, listed numbers left out however written, order kept")
            << three << QStringList({u"0301"_s}) << std::exception_ptr() << int(Kind::suggestions)
            << QStringList({u"hint"_s, u"0302"_s}) << QString() << QString();
        // The hyphen does not count either: "030-2" stands for "0302" and removes C only.
        QTest::newRow("listed written another way")
            << three << QStringList({u"030-2"_s}) << std::exception_ptr() << int(Kind::suggestions)
            << QStringList({u"hint"_s, u"0301"_s, u"030 1"_s}) << QString() << QString();
        // Two ways of having no number: an empty string and a single blank.
        const QList<Address> withoutNumber{address(u"A"_s, QString()), address(u"B"_s, u"0302"_s),
                                           address(u"C"_s, u" "_s)};
        // As long as one address with a number is left, here "0302", those without one are shown
        // as well, in the order of the answer.
        QTest::newRow("addresses without a number shown among the others")
            << withoutNumber << QStringList() << std::exception_ptr() << int(Kind::suggestions)
            << QStringList({u"hint"_s, QString(), u"0302"_s, u" "_s}) << QString() << QString();
        // Listing "0302" leaves only the two without a number. That counts as empty, and the hint
        // goes too.
        QTest::newRow("only addresses without a number left")
            << withoutNumber << QStringList({u"0302"_s}) << std::exception_ptr() << int(Kind::empty) << QStringList()
            << QString() << QString();
        QTest::newRow("all listed") << three << QStringList({u"0302"_s, u"0301"_s, u"030 1"_s}) << std::exception_ptr()
                                    << int(Kind::empty) << QStringList() << QString() << QString();
        QTest::newRow("nothing found") << QList<Address>() << QStringList() << std::exception_ptr() << int(Kind::empty)
                                       << QStringList() << QString() << QString();
        // A refusal shows a text chosen by its code and leaves the details empty; code 0 below
        // gets the general text.
        QTest::newRow("refused 813") << QList<Address>() << QStringList()
                                     << std::make_exception_ptr(VezOreAuthException(813)) << int(Kind::failure)
                                     << QStringList()
                                     << u"Das Kundenkonto zum gewählten Brevimo-Konto ist inaktiv oder gesperrt."_s
                                     << QString();
        QTest::newRow("refused without code")
            << QList<Address>() << QStringList() << std::make_exception_ptr(VezOreAuthException(0))
            << int(Kind::failure) << QStringList()
            << u"Fehler bei der Authentifizierung mit dem gewählten Brevimo-Konto."_s << QString();
        // Both rows below show this same text. Only the details, written as the exception's type
        // and message in brackets, tell a service error from a lost connection.
        const QString communication =
            u"Fehler bei der Kommunikation mit der Brevimo-API.\nBitte prüfen Sie Ihre Internetverbindung."_s;
        QTest::newRow("service error") << QList<Address>() << QStringList()
                                       << std::make_exception_ptr(
                                              VezOreException(u"Unexpected response from VezORE. Status Code 500"_s))
                                       << int(Kind::failure) << QStringList() << communication
                                       << u"(VezOreException: Unexpected response from VezORE. Status Code 500)"_s;
        QTest::newRow("no connection") << QList<Address>() << QStringList()
                                       << std::make_exception_ptr(ConnectionException(u"Host not found"_s))
                                       << int(Kind::failure) << QStringList() << communication
                                       << u"(ConnectionException: Host not found)"_s;
    }

    void answers()
    {
        QFETCH(QList<Address>, addresses);
        QFETCH(QStringList, listed);
        QFETCH(std::exception_ptr, failure);
        QFETCH(int, kind);

        _lookup->setText(u"030"_s);
        _timer->fire();
        // The list counts as it stands when the answer arrives.
        for (const QString& number : std::as_const(listed))
            _recipients.append(recipient(number));
        // An empty exception_ptr counts as false, so rows without a failure take the other branch.
        if (failure)
            FakeSearch::fail(_search->at(0), failure);
        else
            FakeSearch::answer(_search->at(0), found(addresses));

        const RecipientLookup::State& state = _lookup->state();
        QCOMPARE(int(state.kind), kind);
        // QTEST compares with the column of that name in the current row, which is why these
        // columns are not fetched above.
        QTEST(numbersOf(state.suggestions), "suggestions");
        QTEST(state.failureText, "failureText");
        QTEST(state.failureDetails, "failureDetails");
    }

    // The user's own contacts come first: at once, before the pause and without a request; the service's
    // answer joins them, without the numbers they have (in any form) and without listed ones.
    void ownContactsFirst()
    {
        int asked = 0;
        _lookup->setOwnMatches([&asked](const QString& text) {
            ++asked;
            QList<Address> own;
            // "ber" is found in "Berger, Anna" whatever its case, and both numbers of the contact
            // are offered; "xyz" later finds nothing.
            if (QStringLiteral("Berger, Anna").contains(text, Qt::CaseInsensitive))
                own << address(u"Berger, Anna"_s, u"030 123 45 67"_s) << address(u"Berger, Anna"_s, u"040 1111111"_s);
            return own;
        });
        // The contact's second number without its blank: it is already listed, so "040 1111111"
        // must not be suggested.
        _recipients.append(recipient(u"0401111111"_s));
        _lookup->setText(u"ber"_s);
        QCOMPARE(_search->count(), 0);
        QCOMPARE(shownKind(), int(Kind::suggestions));
        QCOMPARE(numbersOf(_lookup->state().suggestions), (QStringList{u"hint"_s, u"030 123 45 67"_s}));

        _timer->fire();
        QCOMPARE(_search->count(), 1);
        // While the service is asked, the own matches stay.
        QCOMPARE(shownKind(), int(Kind::suggestions));
        // "0301234567" is the contact's "030 123 45 67" in another form and is left out. Only
        // Bergmann's number joins, behind the user's own.
        FakeSearch::answer(_search->at(0),
                           found({address(u"Berger"_s, u"0301234567"_s), address(u"Bergmann"_s, u"030 7654321"_s)}));
        QCOMPARE(numbersOf(_lookup->state().suggestions),
                 (QStringList{u"hint"_s, u"030 123 45 67"_s, u"030 7654321"_s}));

        // No own match: the service's answer as before, with the progress state first.
        _lookup->setText(u"xy"_s);
        _lookup->setText(u"xyz"_s);
        QCOMPARE(shownKind(), int(Kind::hidden));
        // A lower bound, because this test does not fix how often the lookup asks for the user's
        // own matches.
        QVERIFY(asked >= 3);
    }

    void answerAfterTheLookupIsGone()
    {
        _lookup->setText(u"030"_s);
        _timer->fire();
        _lookup.reset();
        // The answer ends the lookup's task without touching the object that is gone (the sanitizer
        // build reports any such access).
        FakeSearch::answer(_search->at(0), found({address(u"A"_s, u"0301"_s)}));
        // Nothing is left open, so the task ran to its end although its lookup no longer exists.
        QCOMPARE(_search->openCount(), 0);
    }

    void clipboardImport_data()
    {
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("scrollToEnd");

        const QString nothing = u"Keine Faxnummern zum importieren aus der Zwischenablage gefunden."_s;
        QTest::newRow("no text") << QString() << QStringList({u"0301"_s}) << QStringList({u"0301"_s}) << nothing
                                 << false;
        // A semicolon does not separate numbers. The whole line is taken as one entry, which is no
        // fax number, so nothing is found.
        QTest::newRow("semicolon list") << u"030123456;040123456"_s << QStringList() << QStringList() << nothing
                                        << false;
        // "Fax" is not counted at all. The second number repeats one from the same text, not from
        // the list, and is still a duplicate: 2 found, 1 imported, 1 ignored.
        QTest::newRow("carriage returns, a repeat and a word")
            << u"  +49 30 1234567\r\n+49 30 1234567\r\nFax\r\n"_s << QStringList() << QStringList({u"+49 30 1234567"_s})
            << u"2 Faxnummern in Zwischenablage gefunden.\n1 Faxnummer importiert.\nEin Duplikat ignoriert."_s << true;
        // Numbers were found, so the list scrolls to its end even though none was added.
        QTest::newRow("only duplicates")
            << u"0301234567\n0401234567"_s << QStringList({u"0401234567"_s, u"0301234567"_s})
            << QStringList({u"0401234567"_s, u"0301234567"_s})
            << u"2 Faxnummern in Zwischenablage gefunden.\n0 Faxnummer importiert.\n2 Duplikate ignoriert."_s << true;
        // Blanks do not matter in the comparison, so the first two lines both repeat the listed
        // number. The country code does: "0049 40 123456" is imported next to "040123456", and it
        // keeps its blanks.
        QTest::newRow("appended after the listed ones, the number with blanks a duplicate")
            << u"030 1234567\n0301234567\n040123456\n0049 40 123456"_s << QStringList({u"0301234567"_s})
            << QStringList({u"0301234567"_s, u"040123456"_s, u"0049 40 123456"_s})
            << u"4 Faxnummern in Zwischenablage gefunden.\n2 Faxnummern importiert.\n2 Duplikate ignoriert."_s << true;
    }

    void clipboardImport()
    {
        QFETCH(QString, clipboard);
        QFETCH(QStringList, before);

        QList<FaxJobRecipient> recipients;
        for (const QString& number : std::as_const(before))
            recipients.append(recipient(number));
        const ClipboardImport import([&] { return clipboard; });
        const ClipboardImport::Result result = import.importInto(recipients);

        QTEST(numbersOf(recipients), "after");
        QTEST(result.message, "message");
        QTEST(result.scrollToEnd, "scrollToEnd");

        // Taken one line at a time, the import ends the same.
        QList<FaxJobRecipient> listed;
        for (const QString& number : std::as_const(before))
            listed.append(recipient(number));
        // The pass takes the listed numbers at the start and puts new ones into a separate list,
        // which the caller appends at the end. `found` is that list here and hides the helper
        // function of the same name.
        ClipboardImport::Pass pass = import.start(listed);
        QList<FaxJobRecipient> found;
        int steps = 0;
        while (!pass.step(1, found))
            ++steps;
        // The call that handles the last line returns true and is not counted, so two lines, with
        // one line break between them, give 1 step.
        QCOMPARE(steps, clipboard.count(u'\n'));
        listed.append(found);
        QTEST(numbersOf(listed), "after");
        QTEST(pass.result().message, "message");
        QTEST(pass.result().scrollToEnd, "scrollToEnd");
    }

    // A megabyte of clipboard text into a list of thousands: the same counts, without a pass over the
    // whole list for every line.
    void clipboardImportOfALongText()
    {
        QList<FaxJobRecipient> recipients;
        // The number is padded to 8 digits, so 42 becomes +493000000042. These 5000 entries are
        // also the first 5000 lines of the text below.
        for (int i = 0; i < 5000; ++i)
            recipients.append(recipient(u"+4930%1"_s.arg(i, 8, 10, QChar(u'0'))));
        QString text;
        // Each line has 15 characters, 5 + 8 digits and the line end, which makes 1,050,000 for
        // 70000 lines.
        for (int i = 0; i < 70000; ++i)
            text += u"+4930%1\r\n"_s.arg(i, 8, 10, QChar(u'0'));
        const ClipboardImport import([&] { return text; });

        QElapsedTimer clock;
        clock.start();
        const ClipboardImport::Result result = import.importInto(recipients);
        // The clock covers the import alone, not the building of the text. Searching a list of
        // 5000 to 70000 entries for each of the 70000 lines is the cost this limit is meant to
        // catch.
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(result.message, u"70000 Faxnummern in Zwischenablage gefunden.\n65000 Faxnummern importiert.\n"
                                 u"5000 Duplikate ignoriert."_s);
        // 5000 listed plus 70000 - 5000 = 65000 new ones.
        QCOMPARE(recipients.size(), 70000);
        // The last line of the text, 69999 padded to 00069999, is also the last recipient, so new
        // numbers keep the order of the text.
        QCOMPARE(recipients.last().faxNumber, u"+493000069999"_s);
    }
};

QTEST_GUILESS_MAIN(TestRecipientLookup)
#include "tst_recipient_lookup.moc"
