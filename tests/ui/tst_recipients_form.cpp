/*
 * Drives the recipients form through keystrokes, mouse clicks, menu actions and the clipboard,
 * then checks its list, counter, error texts and dialogs. One fixture with a service simulator and
 * a window serves the whole run, while init() builds a fresh form for each test and cleanup()
 * deletes it once outstanding work has ended. Typed text ends up as a listed number, an entry
 * error or a lookup whose answer fills the suggestion box. Clipboard text and address book picks
 * join the same list, where numbers are compared regardless of how they are written. Lookups and
 * imports end in later turns of the event loop, so their results are waited for with the QTRY
 * macros.
 */
#include "contacts/contact_store.h"
#include "label_formats.h"
#include "task_helpers.h"
#include "ui_fixture.h"
#include "ui_helpers.h"
#include "widgets/creation/recipient_cards.h"
#include "widgets/creation/recipients_form.h"

#include <QAbstractItemView>
#include <QAction>
#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// The simulator's account and addresses are registered under this key, and the form's callback
// returns it. Both sides have to use the same string for lookups to find the addresses.
const QString accountKey = u"R3c1p13nt5K3y0000000000000000000"_s;

// Without a name the optional stays unset, which is also how the form lists a number that was
// typed and not picked from an address.
FaxJobRecipient recipient(const QString& number, const std::optional<QString>& name = std::nullopt)
{
    FaxJobRecipient entry;
    entry.faxNumber = number;
    entry.name = name;
    return entry;
}

// Keeps the list's order, so comparing the result with an expected list checks the positions of
// the numbers as well.
QStringList numbersOf(const QList<FaxJobRecipient>& recipients)
{
    QStringList numbers;
    for (const FaxJobRecipient& entry : recipients)
        numbers << entry.faxNumber;
    return numbers;
}
} // namespace

// The recipients form in a window, its lookups and the address book against the service simulator,
// its clipboard import through the application's clipboard.
class TestRecipientsForm : public QObject
{
    Q_OBJECT

private:
    // Shared by all tests of the run: what initTestCase() sets up in it has to survive the reset()
    // at the start of each test.
    TestSupport::UiFixture _ui;
    // Belongs to the fixture's window and lives for the whole run; the forms come and go inside
    // it.
    QVBoxLayout* _host = nullptr;
    // Valid between init() and cleanup() only. The helpers below use it unchecked, so they cannot
    // be called from initTestCase().
    RecipientsForm* _form = nullptr;

    QLineEdit* entry() const { return _form->entryField(); }
    // Looks the action up by object name, so the tests do not depend on the German menu texts. An
    // unknown name gives a null pointer, and the callers use the result directly.
    QAction* menuAction(const QString& name) const
    {
        return _form->findChild<QToolButton*>(u"recipientsMenuButton"_s)->menu()->findChild<QAction*>(name);
    }
    QString countText() const { return _form->findChild<QLabel*>(u"recipientsCount"_s)->text(); }
    bool emptyHintShown() const { return _form->findChild<QLabel*>(u"recipientsEmpty"_s)->isVisible(); }

    // Counts the recorded address lookups by the end of their path. Some tests compare with fixed
    // numbers such as 0 or 1, so the record has to start empty for each test.
    int addressRequests() const
    {
        int count = 0;
        for (const auto& request : _ui.simulator.requests())
            count += request.path.endsWith("/addresses") ? 1 : 0;
        return count;
    }

    // The text of a label in the suggestion box, or a null text when the box or the label is not shown.
    QString suggestionText(const QString& name) const
    {
        // The box may not exist before the first suggestions, so the pointer is checked before its
        // visibility. Callers wait on isNull() of the result, which tells a hidden label from a
        // shown one.
        QWidget* box = _form->suggestionBox();
        if (!box || !box->isVisible())
            return {};
        auto* label = box->findChild<QLabel*>(name);
        return label && label->isVisible() ? label->text() : QString();
    }

    // Adds to what the entry already holds: type("Be") followed by type("r") leaves "Ber". Real
    // key events are sent because the type-ahead is meant to react to typing.
    void type(const QString& text)
    {
        entry()->setFocus();
        QTest::keyClicks(entry(), text);
    }

    // Replaces the entry's content and presses Return. The clear() matters after a rejected
    // number, because the form leaves that text standing.
    void enter(const QString& text)
    {
        entry()->clear();
        type(text);
        QTest::keyClick(entry(), Qt::Key_Return);
    }

    // The cards are painted by a delegate and have no button widgets, so the click goes to the
    // viewport at the place the delegate computes. Scrolling comes first, since visualRect()
    // depends on the scroll position and a click outside the visible part would miss.
    void clickRemove(int row)
    {
        QListView* list = _form->recipientList();
        list->scrollTo(list->model()->index(row, 0));
        const QRect card = list->visualRect(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, RecipientCardDelegate::removeButtonRect(card).center());
    }

    // Starts the import and waits up to five seconds for its closing message, or returns null
    // after that, so callers check the result. The loop is written out because the QTRY macros
    // leave a function with a plain return, which does not compile where a value has to be
    // returned.
    QDialog* importClipboard(const QString& text)
    {
        QGuiApplication::clipboard()->setText(text);
        menuAction(u"importClipboard"_s)->trigger();
        QElapsedTimer clock;
        clock.start();
        while (!TestSupport::topmost(u"messageDialog"_s) && clock.elapsed() < 5000)
            QTest::qWait(10);
        return TestSupport::topmost(u"messageDialog"_s);
    }

    // Has to be called while the dialog is still open, as the label belongs to it.
    static QString messageOf(QDialog* dialog) { return dialog->findChild<QLabel*>(u"messageText"_s)->text(); }

    // Adds distinct consecutive numbers, so none is a duplicate: fill(40) lists +49 30 1000000 to
    // +49 30 1000039.
    void fill(int count)
    {
        for (int i = 0; i < count; ++i)
            _form->addRecipient(recipient(u"+49 30 %1"_s.arg(1000000 + i)));
    }

    // How many pixels of a widget's picture within `area` (its own coordinates, cut to what it shows) are
    // dark, as text is on the light rows.
    static int inkOf(QWidget* widget, const QRect& area)
    {
        const QImage picture = widget->grab(area & widget->rect()).toImage();
        // qGray() runs from 0 for black to 255 for white. The limit of 160 takes in the softened
        // edges of letters as well as their dark cores, and leaves out a light background.
        int dark = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                dark += qGray(picture.pixel(x, y)) < 160 ? 1 : 0;
        return dark;
    }

    // The recipient list has come to rest at its end.
    bool atEnd() const
    {
        // A list short enough to need no scrolling has value 0 and maximum 0, which are equal. The
        // check for a maximum above 0 keeps that case from passing as scrolled to the end.
        QScrollBar* bar = _form->recipientList()->verticalScrollBar();
        return bar->maximum() > 0 && bar->value() == bar->maximum();
    }

private Q_SLOTS:
    // Runs once before the first test. The addresses added here are looked up by several tests, so
    // they are not to be changed by a single test; one that needs other addresses injects its own
    // answer.
    void initTestCase()
    {
        QVERIFY(_ui.start());
        _ui.simulator.addAccount(accountKey, u"Kanzlei Berger"_s);
        VezOreSim::SimAddress anna;
        anna.name = u"Berger"_s;
        anna.firstName = u"Anna"_s;
        anna.faxNumber = u"+49 30 1234567"_s;
        _ui.simulator.addAddress(accountKey, anna);
        VezOreSim::SimAddress company;
        // The markup in the name is deliberate test data: suggestionsAndChoosing() expects it to
        // appear literally and not as bold text.
        company.name = u"Bergmann <b>GmbH</b>"_s;
        company.faxNumber = u"030 7654321"_s;
        _ui.simulator.addAddress(accountKey, company);
        VezOreSim::SimAddress court;
        court.name = u"Amtsgericht Köln"_s;
        court.faxNumber = u"0221 4770"_s;
        _ui.simulator.addAddress(accountKey, court);
        // Constructed with the window as parent, the layout is installed on it and owned by it, so
        // nothing here deletes it.
        _host = new QVBoxLayout(&_ui.window);
        TestSupport::UiFixture::showWindow(_ui.window);
    }

    // Runs before each test, and before each row of a data-driven one, so no list, entry text or
    // error is carried from one row to the next.
    void init()
    {
        _ui.reset();
        // The form gets the account key through a callback. Its parent is the window, but
        // cleanup() deletes it earlier than the window would.
        _form = new RecipientsForm(
            _ui.context(), [] { return accountKey; }, &_ui.window);
        _host->addWidget(_form);
        QTRY_VERIFY(_form->isVisible());
        // A question of the test before may have been the active window last; the offscreen platform
        // does not hand the activation back when it closes.
        _ui.window.activateWindow();
        // A widget has the keyboard focus only while its window is active. Without this wait the
        // hasFocus() checks and the focus shown in questions would depend on timing.
        QVERIFY(QTest::qWaitForWindowActive(&_ui.window));
    }

    // The order matters: dialogs are closed first so that nothing waits for an answer, then
    // pending work ends while the form still exists, and only then is the form deleted. Failures
    // collected by the fixture fail the test even when its own checks passed.
    void cleanup()
    {
        TestSupport::closeDialogs();
        QVERIFY(_ui.waitUntilAllEnded());
        QCOMPARE(_ui.failures(), QStringList());
        // A deleted widget leaves its layout by itself, so _host is empty again for the next form.
        delete _form;
        _form = nullptr;
        // The clipboard belongs to the application and not to the form, so its text would
        // otherwise reach the next test.
        QGuiApplication::clipboard()->clear();
    }

    // Follows the form from empty to filled and back. The counter, the hint for an empty list and
    // the enabled state of "Alle entfernen" have to change together.
    void headingMenuAndEmptyBox()
    {
        QCOMPARE(_form->findChild<QLabel*>(u"recipientsTitle"_s)->text(), u"Empfänger"_s);
        // The counter is a label of its own behind the title, hence the leading blank in its text.
        QCOMPARE(countText(), u" (0)"_s);
        QStringList entries;
        for (QAction* action : _form->findChild<QToolButton*>(u"recipientsMenuButton"_s)->menu()->actions())
            entries << action->text();
        QCOMPARE(entries, (QStringList{u"Adressbuch"_s, u"Alle entfernen"_s, u"Import aus Zwischenablage"_s}));
        QVERIFY(!menuAction(u"clearAll"_s)->isEnabled());
        QVERIFY(menuAction(u"openAddressBook"_s)->isEnabled());
        QVERIFY(menuAction(u"importClipboard"_s)->isEnabled());
        QVERIFY(emptyHintShown());
        QCOMPARE(_form->findChild<QLabel*>(u"recipientsEmpty"_s)->text(),
                 u"Bitte fügen Sie mindestens einen Empfänger hinzu."_s);
        QCOMPARE(entry()->accessibleName(), u"Empfängernummer suchen/hinzufügen"_s);
        QVERIFY(!_form->findChild<QToolButton*>(u"recipientsMenuButton"_s)->accessibleName().isEmpty());

        // Two numbers are needed here, because a single recipient is removed without the question
        // that is answered below.
        enter(u"+49 30 1111111"_s);
        enter(u"+49 30 2222222"_s);
        QCOMPARE(countText(), u" (2)"_s);
        QVERIFY(!emptyHintShown());
        QVERIFY(menuAction(u"clearAll"_s)->isEnabled());
        menuAction(u"clearAll"_s)->trigger();
        QTRY_VERIFY(TestSupport::topmost(u"confirmationDialog"_s));
        QTest::mouseClick(TestSupport::topmost(u"confirmationDialog"_s)->findChild<QPushButton*>(u"acceptButton"_s),
                          Qt::LeftButton);
        // The form takes the answer after the click has returned, so the counter is waited for;
        // once it reads 0, the checks that follow need no waiting.
        QTRY_COMPARE(countText(), u" (0)"_s);
        QVERIFY(_form->recipients().isEmpty());
        QVERIFY(emptyHintShown());
        QVERIFY(!menuAction(u"clearAll"_s)->isEnabled());
        QCOMPARE(TestSupport::labelsWithGuessedFormat(_form), QStringList());
    }

    // "Alle entfernen" asks before it removes more than one recipient; "Abbrechen" is preselected, so
    // Enter or Space on the open question keeps the list. One recipient goes without a question.
    void clearAllAsksFirst_data()
    {
        // The count decides whether a question appears at all: 2 is the smallest list that asks
        // and 1 the largest that does not.
        QTest::addColumn<int>("count");
        // The object name of the button clicked, or the key pressed on the focused widget.
        QTest::addColumn<QString>("answer");
        // Whether the list is expected to be empty after the answer.
        QTest::addColumn<bool>("removed");
        QTest::newRow("1000, Abbrechen") << 1000 << u"rejectButton"_s << false;
        QTest::newRow("1000, Entfernen") << 1000 << u"acceptButton"_s << true;
        QTest::newRow("1000, Enter") << 1000 << u"Enter"_s << false;
        QTest::newRow("1000, Leertaste") << 1000 << u"Space"_s << false;
        // A click on the dialog away from its buttons has to leave the list alone, as "Abbrechen"
        // does.
        QTest::newRow("1000, beside the question") << 1000 << u"beside"_s << false;
        QTest::newRow("2, Entfernen") << 2 << u"acceptButton"_s << true;
        // The empty answer marks the row in which no question may open.
        QTest::newRow("1, no question") << 1 << QString() << true;
    }
    void clearAllAsksFirst()
    {
        QFETCH(int, count);
        QFETCH(QString, answer);
        QFETCH(bool, removed);
        QList<FaxJobRecipient> listed;
        for (int i = 0; i < count; ++i)
            listed << recipient(u"+49 30 %1"_s.arg(1000000 + i));
        // Sets the whole list in one call, which keeps the rows with 1000 recipients short. The
        // numbers are distinct, so the counter has to show exactly the row's count.
        _form->setRecipients(listed);
        QCOMPARE(countText(), u" (%1)"_s.arg(count));

        menuAction(u"clearAll"_s)->trigger();
        // Checked right after trigger() without waiting: a single recipient has to be gone by the
        // time the action returns, with no modal window open.
        if (answer.isEmpty())
        {
            QVERIFY(!QApplication::activeModalWidget());
            QVERIFY(_form->recipients().isEmpty());
            QCOMPARE(countText(), u" (0)"_s);
            QVERIFY(emptyHintShown());
            return;
        }
        QTRY_VERIFY(TestSupport::topmost(u"confirmationDialog"_s));
        QDialog* question = TestSupport::topmost(u"confirmationDialog"_s);
        // Turns null when the dialog is deleted, which makes the end of the question observable.
        // The raw pointer beside it must not be used after that.
        const QPointer<QDialog> asked(question);
        QCOMPARE(question->findChild<QLabel*>(u"messageText"_s)->text(), u"Alle %1 Empfänger entfernen?"_s.arg(count));
        auto* cancel = question->findChild<QPushButton*>(u"rejectButton"_s);
        auto* remove = question->findChild<QPushButton*>(u"acceptButton"_s);
        QCOMPARE(cancel->text(), u"Abbrechen"_s);
        QCOMPARE(remove->text(), u"Entfernen"_s);
        // The default button and the focused button are checked separately, because Return and
        // Space can reach a button by different routes: Space presses the one with the focus,
        // Return may also trigger a dialog's default button.
        QVERIFY(cancel->isDefault());
        QVERIFY(!remove->isDefault());
        // The keys below are sent to whichever widget has the focus, so the test first waits until
        // that is "Abbrechen".
        QTRY_VERIFY(QApplication::focusWidget() == cancel);
        // Nothing is gone while the question is open.
        QCOMPARE(_form->recipients().size(), count);

        // The three special words are handled first; any other answer is taken as the object name
        // of the button to click.
        if (answer == u"Enter")
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        else if (answer == u"Space")
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        else if (answer == u"beside")
            QTest::mouseClick(question, Qt::LeftButton, {}, QPoint(2, 2));
        else
            QTest::mouseClick(question->findChild<QPushButton*>(answer), Qt::LeftButton);
        // The question is deleted once the form has taken its answer.
        QTRY_VERIFY(asked.isNull());
        if (removed)
        {
            QVERIFY(_form->recipients().isEmpty());
            QCOMPARE(countText(), u" (0)"_s);
            QVERIFY(emptyHintShown());
            QVERIFY(!menuAction(u"clearAll"_s)->isEnabled());
            return;
        }
        QCOMPARE(_form->recipients().size(), count);
        // Compares the numbers one by one, so a list that kept its size but lost its order would
        // fail too.
        QCOMPARE(numbersOf(_form->recipients()), numbersOf(listed));
        QCOMPARE(countText(), u" (%1)"_s.arg(count));
    }

    // An empty error means the number is accepted and listed as in "listedAs"; otherwise the list
    // has to stay as it was. The rows cover the number rule and the comparison with listed
    // numbers.
    void returnInTheEntry_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("listedAs");
        QTest::newRow("plus and single blanks") << u"+49 30 123 456"_s << QString() << u"+49 30 123 456"_s;
        // A single trailing blank meets the rule and is kept, whereas the leading blank two rows
        // further down is dropped.
        QTest::newRow("one trailing blank") << u"0301234567 "_s << QString() << u"0301234567 "_s;
        // 32 digits is the upper limit; the row with 33 shows the error just beyond it.
        QTest::newRow("32 digits") << u"1"_s.repeated(32) << QString() << u"1"_s.repeated(32);
        // Signs used on letterheads are turned into single blanks: the " / " becomes one blank and
        // the hyphen another, giving 030 123 45 67.
        QTest::newRow("as on a letterhead") << u"030 / 123 45-67"_s << QString() << u"030 123 45 67"_s;
        QTest::newRow("leading blank") << u" 0301234567"_s << QString() << u"0301234567"_s;
        QTest::newRow("empty") << QString() << u"Ungültige Faxnummer"_s << QString();
        QTest::newRow("five digits") << u"12345"_s << u"Die Faxnummer hat zu wenige Ziffern"_s << QString();
        QTest::newRow("33 digits") << u"1"_s.repeated(33) << u"Die Faxnummer hat zu viele Ziffern"_s << QString();
        QTest::newRow("letters") << u"Berger"_s << u"Die Faxnummer enthält Buchstaben"_s << QString();
        QTest::newRow("other signs") << u"030*1234567"_s << u"Die Faxnummer enthält ungültige Zeichen"_s << QString();
        QTest::newRow("listed") << u"+49 30 9999999"_s << u"Nummer bereits hinzugefügt"_s << QString();
        // Blanks do not count in the comparison: this and the listed +49 30 9999999 are the same
        // digits after the plus.
        QTest::newRow("listed, written without blanks")
            << u"+49309999999"_s << u"Nummer bereits hinzugefügt"_s << QString();
        // The international prefix 00 counts as a plus, so 0049 30 9999999 equals +49 30 9999999.
        QTest::newRow("listed, written with 00")
            << u"0049 30 9999999"_s << u"Nummer bereits hinzugefügt"_s << QString();
        // The (0) is left out and the hyphen ignored: +49 (0)30 999-9999 comes to +49309999999,
        // the number already listed.
        QTest::newRow("listed, written with (0)")
            << u"+49 (0)30 999-9999"_s << u"Nummer bereits hinzugefügt"_s << QString();
    }
    // One number is listed beforehand. It makes the last four rows duplicates, and in the accepted
    // rows it shows that a new number goes to the end.
    void returnInTheEntry()
    {
        QFETCH(QString, text);
        QFETCH(QString, error);
        QFETCH(QString, listedAs);
        _form->addRecipient(recipient(u"+49 30 9999999"_s));
        enter(text);
        QCOMPARE(_form->entryError(), error);
        if (error.isEmpty())
        {
            // Listed as the rule takes it (as typed when it meets the rule), last, the entry emptied.
            QCOMPARE(numbersOf(_form->recipients()), (QStringList{u"+49 30 9999999"_s, listedAs}));
            // A typed number has no name; a name comes only with an address that was picked.
            QVERIFY(!_form->recipients().last().name);
            QCOMPARE(entry()->text(), QString());
        }
        else
        {
            // After an error the text and the focus stay in the entry, so the user can correct the
            // number without typing it again.
            QCOMPARE(_form->recipients().size(), 1);
            QCOMPARE(entry()->text(), text);
            QVERIFY(entry()->hasFocus());
        }
    }

    // At submission, text left in the entry is taken as Return takes it; an empty list blocks.
    void validationForSubmission_data()
    {
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QString>("error");
        // Submission is blocked without an entry error, unlike Return on an empty entry, which
        // reports "Ungültige Faxnummer".
        QTest::newRow("empty list, empty entry") << QStringList() << QString() << false << QStringList() << QString();
        QTest::newRow("empty list, a number in the entry")
            << QStringList() << u"0301234567"_s << true << QStringList{u"0301234567"_s} << QString();
        // Blanks alone count as nothing typed, so they do not block a list that has a recipient.
        QTest::newRow("blanks only in the entry")
            << QStringList{u"0301234567"_s} << u"  "_s << true << QStringList{u"0301234567"_s} << QString();
        QTest::newRow("no number in the entry")
            << QStringList{u"0301234567"_s} << u"abc"_s << false << QStringList{u"0301234567"_s}
            << u"Die Faxnummer enthält Buchstaben"_s;
        // A leftover number that is already listed does not block submission and is not listed
        // twice. Return on the same text would report it as already added.
        QTest::newRow("listed number in the entry")
            << QStringList{u"0301234567"_s} << u"030 1234567"_s << true << QStringList{u"0301234567"_s} << QString();
    }
    void validationForSubmission()
    {
        QFETCH(QStringList, listed);
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(QString, error);
        for (const QString& number : listed)
            _form->addRecipient(recipient(number));
        entry()->setText(text);
        // Takes the focus away from the entry, so that finding it there after an error shows that
        // the validation moved it back.
        _form->setFocus();
        QCOMPARE(_form->validateForSubmission(), valid);
        // QTEST compares with the column of that name in the current row, which is why "after" is
        // not fetched above.
        QTEST(numbersOf(_form->recipients()), "after");
        QCOMPARE(_form->entryError(), error);
        if (!error.isEmpty())
        {
            QCOMPARE(entry()->text(), text);
            QVERIFY(entry()->hasFocus());
        }
    }

    // Covers the type-ahead from the first keystroke to the listed recipient, then checks that
    // listed numbers drop out of later suggestions.
    void suggestionsAndChoosing()
    {
        type(u"Be"_s);
        // Two characters are too few for a lookup. The wait gives a delayed request time to show
        // up, since a count of 0 right after typing would prove little.
        QTest::qWait(450);
        QCOMPARE(addressRequests(), 0);
        QVERIFY(!_form->suggestionBox() || !_form->suggestionBox()->isVisible());
        type(u"r"_s);
        // The third character starts exactly one lookup, and its query carries the whole text
        // "Ber", not just the last character.
        QTRY_COMPARE(addressRequests(), 1);
        QVERIFY(_ui.simulator.lastRequest().query.contains("query=Ber"));
        QTRY_COMPARE(suggestionText(u"suggestionHint"_s),
                     u"Eingabe mit Return-/Enter-Taste übernehmen oder den Empfänger\naus der Liste auswählen."_s);
        QWidget* box = _form->suggestionBox();
        // Rows are named "recipient_" followed by the fax number as the address book writes it,
        // blanks included, so the tests find a row by its number.
        QVERIFY(box->findChild<QWidget*>(u"recipient_030 7654321"_s));
        // Names from the address book are shown as they stand.
        auto* company = box->findChild<QWidget*>(u"recipient_030 7654321"_s);
        // A label returns the text it was given whether or not it renders the markup, so this
        // comparison alone does not show how the name is drawn; the check of the label formats
        // below covers that.
        QCOMPARE(company->findChild<QLabel*>(u"suggestionName"_s)->text(), u"Bergmann <b>GmbH</b>"_s);
        QCOMPARE(TestSupport::labelsWithGuessedFormat(box), QStringList());
        auto* anna = box->findChild<QWidget*>(u"recipient_+49 30 1234567"_s);
        QVERIFY(anna);
        // The display name is the name, a comma and the first name; the same text becomes the
        // recipient's name when the row is chosen.
        QCOMPARE(anna->findChild<QLabel*>(u"suggestionName"_s)->text(), u"Berger, Anna"_s);
        QCOMPARE(anna->findChild<QLabel*>(u"suggestionNumber"_s)->text(), u"+49 30 1234567"_s);
        // The box does not take the focus from the entry.
        QVERIFY(entry()->hasFocus());

        QTest::mouseClick(anna, Qt::LeftButton);
        // Choosing takes effect within the click: the recipient is listed, the entry emptied and
        // the box hidden without another turn of the event loop.
        QCOMPARE(_form->recipients().size(), 1);
        QCOMPARE(_form->recipients().first().faxNumber, u"+49 30 1234567"_s);
        QCOMPARE(_form->recipients().first().name, std::optional(u"Berger, Anna"_s));
        QCOMPARE(entry()->text(), QString());
        QVERIFY(!box->isVisible());

        // The listed number is no longer offered; with all of them listed, the text for an empty list shows.
        type(u"Ber"_s);
        QTRY_VERIFY(!suggestionText(u"suggestionHint"_s).isNull());
        QVERIFY(!_form->suggestionBox()->findChild<QWidget*>(u"recipient_+49 30 1234567"_s));
        _form->addRecipient(recipient(u"030 7654321"_s));
        type(u"Ber"_s);
        QTRY_COMPARE(suggestionText(u"suggestionEmpty"_s), u"Eingabe mit Return-/Enter-Taste übernehmen."_s);
    }

    // The type-ahead offers the user's own contacts first, at once and without asking the service; a
    // contact added while the form is open is offered once the address book has been closed.
    void ownContactsInTheTypeAhead()
    {
        // The form has read the (empty) contacts when it was made.
        QTest::qWait(200);
        // The contact is written through a separate store on the same file, so the form does not
        // hear of it directly. Opening and closing the address book is what makes it read the
        // contacts again.
        Contact contact;
        contact.name = u"Zander, Ute"_s;
        contact.faxNumber = u"030 123 45 67"_s;
        QCOMPARE(ContactStore(ContactStore::pathBeside(_ui.settingsPath())).add(contact), ContactStore::Added::added);
        _form->openAddressBook();
        QDialog* book = nullptr;
        QTRY_VERIFY((book = TestSupport::topmost(u"addressBookDialog"_s)));
        // Closes the address book without taking anything over, so only the contacts are refreshed
        // and the list stays empty.
        book->reject();
        QTRY_VERIFY(!TestSupport::topmost(u"addressBookDialog"_s));
        _ui.waitForAnswers();
        // The offscreen platform does not hand the activation back when the dialog closes.
        _ui.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&_ui.window));
        // Counted after the address book's requests have been answered, so that they are not
        // mistaken for a lookup by the type-ahead.
        const int before = addressRequests();
        type(u"zan"_s);
        QTRY_VERIFY(_form->suggestionBox() && _form->suggestionBox()->isVisible() &&
                    _form->suggestionBox()->findChild<QWidget*>(u"recipient_030 123 45 67"_s));
        // Compared as soon as the contact is shown: it has to appear before any request has gone
        // out. The lower-case "zan" finding "Zander, Ute" also shows that case does not matter.
        QCOMPARE(addressRequests(), before);
        QTest::keyClick(entry(), Qt::Key_Down);
        QTest::keyClick(entry(), Qt::Key_Return);
        QCOMPARE(numbersOf(_form->recipients()), QStringList{u"030 123 45 67"_s});
        QCOMPARE(_form->recipients().first().name, std::optional<QString>(u"Zander, Ute"_s));
    }

    // Down picks out the first address; Return then takes it instead of the typed text.
    void choosingWithTheKeyboard()
    {
        type(u"Ber"_s);
        QTRY_VERIFY(!suggestionText(u"suggestionHint"_s).isNull());
        QTest::keyClick(entry(), Qt::Key_Down);
        QTest::keyClick(entry(), Qt::Key_Return);
        QCOMPARE(numbersOf(_form->recipients()), QStringList{u"+49 30 1234567"_s});
        // Had Return taken the typed "Ber" instead of the picked row, the entry would now report
        // letters in the number.
        QCOMPARE(_form->entryError(), QString());
    }

    // An address without a fax number is shown greyed with "keine Faxnummer"; it cannot be chosen, by
    // click or keyboard.
    void suggestionWithoutNumber()
    {
        // Despite its name, the injected fault is an ordinary answer here: only the body is set,
        // to bring in an address with an empty number.
        VezOreSimulator::Fault book;
        book.body = QByteArray(R"({"total":2,"data":[)"
                               R"({"id":1,"name":"Berger","firstName":"Anna","faxNumber":""},)"
                               R"({"id":2,"name":"Bergmann GmbH","faxNumber":"030 7654321"}]})");
        _ui.simulator.injectFault("GET", u"addresses"_s, book);
        type(u"Ber"_s);
        QTRY_VERIFY(!suggestionText(u"suggestionHint"_s).isNull());
        QWidget* box = _form->suggestionBox();
        // With an empty fax number the row's name is just the prefix.
        auto* anna = box->findChild<QWidget*>(u"recipient_"_s);
        QVERIFY(anna);
        QVERIFY(!anna->isEnabled());
        QCOMPARE(anna->findChild<QLabel*>(u"suggestionNumber"_s)->text(), u"keine Faxnummer"_s);
        QCOMPARE(anna->accessibleName(), u"Berger, Anna, keine Faxnummer"_s);
        QTest::mouseClick(anna, Qt::LeftButton);
        QVERIFY(_form->recipients().isEmpty());
        // Down has to pass over the greyed first row: the one recipient listed afterwards is the
        // second address, 030 7654321.
        QTest::keyClick(entry(), Qt::Key_Down);
        QTest::keyClick(entry(), Qt::Key_Return);
        QCOMPARE(numbersOf(_form->recipients()), QStringList{u"030 7654321"_s});
    }

    // Each row of the suggestion box shows the fax number in full beside the name, also when another row
    // has a name far too long for the box (it is cut short), and names in right-to-left scripts are drawn
    // where they can be seen.
    void suggestionRowsShowNameAndNumber_data()
    {
        // "shown" is the display name expected from the two name parts, used below to check the
        // row's accessible name.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("firstName");
        QTest::addColumn<QString>("shown");
        QTest::newRow("German") << u"Amtsgericht Köln"_s << QString() << u"Amtsgericht Köln"_s;
        QTest::newRow("Arabic") << u"مكتب المحاماة الأردني"_s << QString() << u"مكتب المحاماة الأردني"_s;
        QTest::newRow("Hebrew") << u"משרד עורכי דין כהן"_s << QString() << u"משרד עורכי דין כהן"_s;
        QTest::newRow("Hebrew with a German first name") << u"כהן"_s << u"Berta"_s << u"כהן, Berta"_s;
    }
    void suggestionRowsShowNameAndNumber()
    {
        QFETCH(QString, name);
        QFETCH(QString, firstName);
        QFETCH(QString, shown);
        // The word and its blank are 28 characters, so eight of them make 224, cut to 200. The cut
        // falls inside a word, so the name does not end in a blank that trimming could remove.
        const QString longName = u"Berufsausübungsgemeinschaft "_s.repeated(8).left(200);
        QJsonObject address{{u"id"_s, 1}, {u"name"_s, name}, {u"faxNumber"_s, u"+49 30 99887766"_s}};
        // The field is left out of the answer when there is no first name, so these rows also
        // cover an address without that field.
        if (!firstName.isEmpty())
            address.insert(u"firstName"_s, firstName);
        QJsonArray book;
        book.append(address);
        book.append(QJsonObject{{u"id"_s, 2}, {u"name"_s, longName}, {u"faxNumber"_s, u"030 1112233"_s}});
        book.append(QJsonObject{{u"id"_s, 3},
                                {u"name"_s, u"Berger"_s},
                                {u"firstName"_s, u"Anna"_s},
                                {u"faxNumber"_s, u"+49 30 1234567"_s}});
        VezOreSimulator::Fault answer;
        answer.body = QJsonDocument(QJsonObject{{u"total"_s, 3}, {u"data"_s, book}}).toJson(QJsonDocument::Compact);
        _ui.simulator.injectFault("GET", u"addresses"_s, answer);
        // The typed text only triggers the lookup. The form shows the rows of the answer without
        // filtering them again, so names that do not contain "Ber" appear as well.
        type(u"Ber"_s);
        QTRY_VERIFY(!suggestionText(u"suggestionHint"_s).isNull());
        QWidget* box = _form->suggestionBox();
        // Positions are measured against the scroll area's viewport, because a label can lie
        // inside the box's contents and still be outside the part that is visible.
        QWidget* viewport = box->findChild<QScrollArea*>(u"suggestionScroll"_s)->viewport();
        for (const QString& number : {u"+49 30 99887766"_s, u"030 1112233"_s, u"+49 30 1234567"_s})
        {
            auto* row = box->findChild<QWidget*>(u"recipient_"_s + number);
            QVERIFY(row);
            // The number in full, within what the box shows.
            auto* numberLabel = row->findChild<QLabel*>(u"suggestionNumber"_s);
            QCOMPARE(numberLabel->text(), number);
            // The width is 0 until the layout has run; measuring earlier would compare the text
            // with a label that has no size yet.
            QTRY_VERIFY(numberLabel->width() > 0);
            // The label's text stays complete even when too little room cuts its drawing, so the
            // text's width is compared with the space inside the label.
            QVERIFY2(numberLabel->fontMetrics().horizontalAdvance(number) <= numberLabel->contentsRect().width(),
                     qPrintable(number));
            const QRect numberRect(numberLabel->mapTo(viewport, QPoint(0, 0)), numberLabel->size());
            QVERIFY2(viewport->rect().contains(numberRect), qPrintable(number));
            // The name within what the box shows, and drawn there: pixels in the text's colour.
            auto* nameLabel = row->findChild<QLabel*>(u"suggestionName"_s);
            const QRect nameRect(nameLabel->mapTo(viewport, QPoint(0, 0)), nameLabel->size());
            QVERIFY2(viewport->rect().contains(nameRect), qPrintable(number));
            // A label in the right place can still draw its text outside the visible part, for
            // example a right-to-left name aligned to the far edge of a wide row. More than 20
            // dark pixels show that letters are really there.
            QVERIFY2(inkOf(viewport, nameRect) > 20, qPrintable(number));
        }
        // The whole name stays at hand.
        auto* named = box->findChild<QWidget*>(u"recipient_+49 30 99887766"_s);
        QCOMPARE(named->accessibleName(), shown + u", +49 30 99887766"_s);
        // The name is cut short on screen only; the accessible name still holds its full 200
        // characters followed by the number.
        QCOMPARE(box->findChild<QWidget*>(u"recipient_030 1112233"_s)->accessibleName(), longName + u", 030 1112233"_s);
    }

    void lookupFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("details");
        // The code in the body decides the text: 401 with code 813 speaks of a locked customer
        // account, while 401 without a code speaks of failed authentication.
        QTest::newRow("401 with 813") << 401 << QByteArray(R"({"code":813,"title":"Customer locked"})")
                                      << u"Das Kundenkonto zum gewählten Brevimo-Konto ist inaktiv oder gesperrt."_s
                                      << QString();
        QTest::newRow("401 without code")
            << 401 << QByteArray(R"({"title":"Unauthorized"})")
            << u"Fehler bei der Authentifizierung mit dem gewählten Brevimo-Konto."_s << QString();
        // Here the technical details are shown as well. The markup in them has to appear
        // literally, like the names in the suggestions.
        QTest::newRow("500") << 500 << QByteArray(R"({"code":900,"title":"Error","detail":"<b>Datenbank</b>"})")
                             << u"Fehler bei der Kommunikation mit der Brevimo-API.\nBitte prüfen Sie Ihre "
                                u"Internetverbindung."_s
                             << u"(VezOreException: VezORE Error 900: <b>Datenbank</b> (code 900))"_s;
    }
    void lookupFailures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        VezOreSimulator::Fault fault;
        fault.status = status;
        fault.body = body;
        _ui.simulator.injectFault("GET", u"addresses"_s, fault);
        type(u"Ber"_s);
        QTRY_VERIFY(!suggestionText(u"suggestionFailure"_s).isNull());
        QTEST(suggestionText(u"suggestionFailure"_s), "text");
        // A null text equals an empty one in this comparison, so rows without details pass when
        // the details label is hidden.
        QTEST(suggestionText(u"suggestionFailureDetails"_s), "details");
        QCOMPARE(TestSupport::labelsWithGuessedFormat(_form->suggestionBox()), QStringList());
    }

    // Removes cards by mouse and by keyboard, starting in the middle, so a mix-up of row and
    // recipient would show in the numbers that remain.
    void removingACard()
    {
        for (const QString& number : {u"0301111111"_s, u"0302222222"_s, u"0303333333"_s})
            _form->addRecipient(recipient(number));
        // Waits until the third card has a place in the view; the positions used below are taken
        // from that layout.
        QTRY_VERIFY(_form->recipientList()->visualRect(_form->recipientList()->model()->index(2, 0)).isValid());
        // The delete button names itself when the pointer rests on it.
        QListView* list = _form->recipientList();
        const QPoint button =
            RecipientCardDelegate::removeButtonRect(list->visualRect(list->model()->index(1, 0))).center();
        // The tooltip event is sent directly, which spares the test the delay of a resting
        // pointer. It needs the position twice, in the viewport and on the screen.
        QHelpEvent help(QEvent::ToolTip, button, list->viewport()->mapToGlobal(button));
        QCoreApplication::sendEvent(list->viewport(), &help);
        QVERIFY(QToolTip::text().contains(u"Empfänger entfernen"_s));
        QToolTip::hideText();

        clickRemove(1);
        QCOMPARE(numbersOf(_form->recipients()), (QStringList{u"0301111111"_s, u"0303333333"_s}));
        QCOMPARE(countText(), u" (2)"_s);
        // Delete on the current card removes it as well.
        list->setFocus();
        // After the middle card has gone, row 1 is the former third card, 0303333333.
        list->setCurrentIndex(list->model()->index(1, 0));
        QTest::keyClick(list, Qt::Key_Delete);
        QCOMPARE(numbersOf(_form->recipients()), QStringList{u"0301111111"_s});
        clickRemove(0);
        QVERIFY(_form->recipients().isEmpty());
        QVERIFY(emptyHintShown());
    }

    // After an add the list moves to its end over 250 ms, evenly.
    void scrollsToTheEnd()
    {
        fill(40);
        // Lets the scrolling caused by fill() finish. If it were still running, it would overwrite
        // the position set to 0 below.
        QTRY_VERIFY(atEnd());
        auto* animation = _form->findChild<QPropertyAnimation*>(u"scrollToEnd"_s);
        QVERIFY(animation);
        QCOMPARE(animation->duration(), 250);
        QCOMPARE(animation->easingCurve().type(), QEasingCurve::Linear);
        _form->recipientList()->verticalScrollBar()->setValue(0);
        enter(u"+49 40 1234567"_s);
        // Still at the top straight after the add: the animation moves in later turns of the event
        // loop, whereas a direct jump would already show here.
        QCOMPARE(_form->recipientList()->verticalScrollBar()->value(), 0);
        QTRY_VERIFY(atEnd());
    }

    // In the messages the numbers found are the sum of those imported and the duplicates. Lines
    // that are no fax number are not mentioned.
    void clipboardImport_data()
    {
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QString>("message");
        // Three lines hold two numbers and a word: 2 found, 1 imported, and the second occurrence
        // is a duplicate of the first although the list was empty at the start.
        QTest::newRow("a number twice and a word")
            << QStringList() << u"0301234567\r\n0301234567\r\nBerger\r\n"_s << QStringList{u"0301234567"_s}
            << u"2 Faxnummern in Zwischenablage gefunden.\n1 Faxnummer importiert.\nEin Duplikat ignoriert."_s;
        // The singular "Faxnummer" is used for 0 as well as for 1.
        QTest::newRow("only a listed number")
            << QStringList{u"0301234567"_s} << u"0301234567"_s << QStringList{u"0301234567"_s}
            << u"1 Faxnummer in Zwischenablage gefunden.\n0 Faxnummer importiert.\nEin Duplikat ignoriert."_s;
        // Blanks around a number are removed before it is listed, so "  +49 30 333333 " is added
        // as +49 30 333333, behind the numbers already there.
        QTest::newRow("trimmed, two duplicates")
            << QStringList{u"0301111111"_s, u"0302222222"_s} << u"  +49 30 333333 \n0301111111\n0302222222"_s
            << QStringList{u"0301111111"_s, u"0302222222"_s, u"+49 30 333333"_s}
            << u"3 Faxnummern in Zwischenablage gefunden.\n1 Faxnummer importiert.\n2 Duplikate ignoriert."_s;
        // Both lines are the listed 030 1234567 in other spellings. The listed spelling stays and
        // nothing is added.
        QTest::newRow("listed number written another way")
            << QStringList{u"030 1234567"_s} << u"0301234567\n030 123 45 67"_s << QStringList{u"030 1234567"_s}
            << u"2 Faxnummern in Zwischenablage gefunden.\n0 Faxnummer importiert.\n2 Duplikate ignoriert."_s;
        // A line is taken as one number or not at all; it is not split at the semicolon.
        QTest::newRow("two numbers on one line")
            << QStringList() << u"0301234567;0307654321"_s << QStringList()
            << u"Keine Faxnummern zum importieren aus der Zwischenablage gefunden."_s;
        QTest::newRow("empty clipboard") << QStringList() << QString() << QStringList()
                                         << u"Keine Faxnummern zum importieren aus der Zwischenablage gefunden."_s;
    }
    void clipboardImport()
    {
        QFETCH(QStringList, listed);
        QFETCH(QString, clipboard);
        for (const QString& number : listed)
            _form->addRecipient(recipient(number));
        QDialog* dialog = importClipboard(clipboard);
        QVERIFY(dialog);
        QTEST(messageOf(dialog), "message");
        QTEST(numbersOf(_form->recipients()), "after");
        QTest::mouseClick(dialog->findChild<QPushButton*>(u"acceptButton"_s), Qt::LeftButton);
        // The message is closed within the test, so its modal window does not block what follows.
        QTRY_VERIFY(!QApplication::activeModalWidget());
    }

    // An import that finds only numbers already listed still brings the end of the list into view.
    void importOfDuplicatesScrollsToTheEnd()
    {
        fill(40);
        QTRY_VERIFY(atEnd());
        _form->recipientList()->verticalScrollBar()->setValue(0);
        // This is the first number fill() listed, so the import adds nothing and the scrolling
        // cannot come from a new card.
        QDialog* dialog = importClipboard(u"+49 30 1000000"_s);
        QVERIFY(dialog);
        QCOMPARE(_form->recipients().size(), 40);
        QTRY_VERIFY(atEnd());
    }

    // A megabyte of clipboard text is taken a few thousand lines per turn: the window keeps answering,
    // and the result is that of one pass.
    void importOfAMegabyte()
    {
        // The numbers are padded to eight digits, from +493000000000 to +493000004999. They are
        // the same as the first 5000 lines of the clipboard text, which gives the 5000 duplicates.
        for (int i = 0; i < 5000; ++i)
            _form->addRecipient(recipient(u"+4930%1"_s.arg(i, 8, 10, QChar(u'0'))));
        QString text;
        // Each line has 15 characters with its line end, so 70,000 lines make 1,050,000
        // characters.
        for (int i = 0; i < 70000; ++i)
            text += u"+4930%1\r\n"_s.arg(i, 8, 10, QChar(u'0'));
        QGuiApplication::clipboard()->setText(text);

        QElapsedTimer clock;
        qint64 last = 0;
        qint64 longestGap = 0;
        int turns = 0;
        // A timer with interval 0 fires once the pending events are handled, so its ticks show how
        // often the import gave control back to the event loop.
        QTimer beat;
        beat.setInterval(0);
        connect(&beat, &QTimer::timeout, this, [&] {
            // The gap between two ticks is the time in which the window could not answer. It is
            // only printed and not checked, because it depends on the machine.
            longestGap = qMax(longestGap, clock.elapsed() - last);
            last = clock.elapsed();
            ++turns;
        });
        clock.start();
        beat.start();
        menuAction(u"importClipboard"_s)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(TestSupport::topmost(u"messageDialog"_s), 20000);
        beat.stop();
        qInfo("import of 70,000 lines: %lld ms, %d turns, longest turn %lld ms", clock.elapsed(), turns, longestGap);
        // The import has to return to the event loop at least once per full portion of lines; done
        // in one go, it would leave far fewer ticks.
        QVERIFY(turns >= 70000 / RecipientsForm::importLinesPerTurn);
        QCOMPARE(messageOf(TestSupport::topmost(u"messageDialog"_s)),
                 u"70000 Faxnummern in Zwischenablage gefunden.\n65000 Faxnummern importiert.\n"
                 u"5000 Duplikate ignoriert."_s);
        QCOMPARE(_form->recipients().size(), 70000);
        // The last line, 69999, is padded to 00069999 behind +4930, so the order of the clipboard
        // is kept across the portions.
        QCOMPARE(_form->recipients().last().faxNumber, u"+493000069999"_s);
        QCOMPARE(countText(), u" (70000)"_s);
    }

    // An import that ends while the form is hidden (the user went to the other tab) takes the numbers at
    // once and shows its message when the form is shown again.
    void importWhileHidden()
    {
        // Hidden before the import starts, so both the end of the import and its message fall into
        // the time when the form cannot be seen.
        _form->hide();
        QGuiApplication::clipboard()->setText(u"0301234567"_s);
        menuAction(u"importClipboard"_s)->trigger();
        QTRY_COMPARE(_form->recipients().size(), 1);
        // The number is listed, but no dialog may open over whatever the user is looking at; the
        // message waits for show().
        QVERIFY(!QApplication::activeModalWidget());
        _form->show();
        QTRY_VERIFY(TestSupport::topmost(u"messageDialog"_s));
        QCOMPARE(messageOf(TestSupport::topmost(u"messageDialog"_s)),
                 u"1 Faxnummer in Zwischenablage gefunden.\n1 Faxnummer importiert."_s);
        QTest::mouseClick(TestSupport::topmost(u"messageDialog"_s)->findChild<QPushButton*>(u"acceptButton"_s),
                          Qt::LeftButton);
        QTRY_VERIFY(!QApplication::activeModalWidget());
    }

    // Picked addresses are appended in picking order with their display name; numbers already listed,
    // also one picked twice under two names and written two ways, are skipped.
    void takingOverFromTheAddressBook()
    {
        // The second and third address are one number written two ways under different names.
        // Whichever is picked first is listed, the other is skipped.
        VezOreSimulator::Fault book;
        book.body = QByteArray(R"({"total":4,"data":[)"
                               R"({"id":1,"name":"Berger","firstName":"Anna","faxNumber":"+49 30 1234567"},)"
                               R"({"id":2,"name":"Bergmann GmbH","faxNumber":"030 7654321"},)"
                               R"({"id":3,"name":"Berger Zentrale","faxNumber":"030 765 43-21"},)"
                               R"({"id":4,"name":"Amtsgericht","faxNumber":"0221 4770"}]})");
        _ui.simulator.injectFault("GET", u"addresses"_s, book);
        _form->addRecipient(recipient(u"0221 4770"_s));
        menuAction(u"openAddressBook"_s)->trigger();
        QTRY_VERIFY(TestSupport::topmost(u"addressBookDialog"_s));
        QDialog* dialog = TestSupport::topmost(u"addressBookDialog"_s);
        auto* list = dialog->findChild<QListView*>(u"addressList"_s);
        QTRY_COMPARE(list->model()->rowCount(), 4);
        // Picked from the bottom up, so picking order and list order differ: Berger Zentrale comes
        // first, Bergmann GmbH is its duplicate, and Berger, Anna follows.
        for (const int row : {2, 1, 0})
        {
            list->scrollTo(list->model()->index(row, 0));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              list->visualRect(list->model()->index(row, 0)).center());
        }
        QTest::mouseClick(dialog->findChild<QPushButton*>(u"takeOverButton"_s), Qt::LeftButton);
        QTRY_COMPARE(_form->recipients().size(), 3);
        // One number was listed before and two of the three picks are new, which makes three. The
        // spelling and name of the first pick are kept.
        QCOMPARE(numbersOf(_form->recipients()),
                 (QStringList{u"0221 4770"_s, u"030 765 43-21"_s, u"+49 30 1234567"_s}));
        QCOMPARE(_form->recipients().at(1).name, std::optional(u"Berger Zentrale"_s));
        QCOMPARE(_form->recipients().at(2).name, std::optional(u"Berger, Anna"_s));
        // Taking over uses the addresses the dialog has already loaded, so the service was asked
        // just once.
        QCOMPARE(addressRequests(), 1);
    }
};

// The test class with Q_OBJECT is defined in this .cpp, so the moc output has to be included after
// it; without that its meta-object code would be missing when linking.
QTEST_MAIN(TestRecipientsForm)
#include "tst_recipients_form.moc"
