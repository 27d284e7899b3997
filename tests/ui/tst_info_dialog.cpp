/*
 * Opens the program's info dialog over a test window and follows its buttons to the dialogs behind
 * them, with a simulated service giving the answers. A case starts the dialog through open(),
 * clicks child widgets found by object name and waits with the QTRY macros, because what follows a
 * click may arrive asynchronously. The cases share one fixture object: init() gives it one
 * configured account before a case, and cleanup() closes what is left open, waits for running
 * tasks and reports failures the fixture noted. supportText() is the exception, as it opens no
 * dialog and compares the result of a plain function.
 */
#include "label_formats.h"
#include "platform/legacy_key_source.h"
#include "platform/sodium_secret_protection.h"
#include "providers/config.h"
#include "providers/input_file_provider.h"
#include "task_helpers.h"
#include "ui/async.h"
#include "ui_fixture.h"
#include "ui_helpers.h"
#include "updates/support_text.h"
#include "widgets/kit/theme.h"
#include "widgets/updates/info_dialog.h"
#include "widgets/updates/update_dialog.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// The width of a dialog's card, -1 for a dialog without one.
int cardWidth(const QWidget* dialog)
{
    // The null check lets a caller pass a search result straight in: a dialog that is not there
    // gives -1, which equals no expected width, so the comparison fails with both numbers shown.
    const auto* card = dialog ? dialog->findChild<QWidget*>(u"overlayCard"_s) : nullptr;
    return card ? card->width() : -1;
}
} // namespace

// QtTest runs the slots in the order in which they are declared, and the application's look, once
// applied by the last case, stays for the rest of the process. A new case belongs before that one.
class TestInfoDialog : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object, so its window, simulator and configuration carry over from
    // case to case except for what init() sets up again.
    TestSupport::UiFixture _ui;

    // Starts the dialog's task without waiting for its end, since the task runs until the dialog
    // is closed and waiting here would block the case. The dialog has to be the active modal
    // widget as soon as run() returns; with another kind of widget on top, or none, the cast gives
    // null.
    InfoDialog* open()
    {
        _ui.run(InfoDialog::showAsync(&_ui.window, _ui.context()));
        return qobject_cast<InfoDialog*>(QApplication::activeModalWidget());
    }

private Q_SLOTS:
    // Runs once. If a check fails here, QtTest skips the cases, so none of them runs on a fixture
    // that did not start.
    void initTestCase()
    {
        QVERIFY(_ui.start());
        TestSupport::UiFixture::showWindow(_ui.window);
    }

    // Runs before each data row, not just once per function. The configuration is loaded before
    // the account is added, so the account joins the loaded state. This one account is what
    // supportAndReset() counts afterwards: 1 if the configuration was kept, none if it was reset.
    void init()
    {
        _ui.reset();
        TestSupport::awaitTask(_ui.config->load());
        TestSupport::awaitTask(
            _ui.config->addApiAccount(ApiAccount::create(u"Kanzlei"_s, u"A1b2C3d4E5f6G7h8I9j0K1l2M3n4O5p6"_s)));
    }

    // Runs after a failed row too, when dialogs may still be open. They are closed first because
    // their tasks last as long as they do; waiting for the tasks before that would not come to an
    // end.
    void cleanup()
    {
        TestSupport::closeDialogs();
        QVERIFY(_ui.waitUntilAllEnded());
        QCOMPARE(_ui.failures(), QStringList());
    }

    // Both rows give the same eight lines in the same order. A missing document leaves its line
    // with nothing after the colon and space, so the line itself does not disappear.
    void supportText_data()
    {
        QTest::addColumn<bool>("known");
        QTest::addColumn<std::optional<QString>>("input");
        QTest::addColumn<QString>("text");
        QTest::newRow("all facts, no document")
            << true << std::optional<QString>()
            << u"Version: 3.0.0\nRevision: 5425\nSystem: Windows 11 (23H2)\nSystem-Memory: 16384 MB\nCPU-Cores: 8\n"
               u"Benutzer: eva\nAPI-Endpoint: https://x/v3.0/rest\nPDF-Datei: "_s;
        // A fact that is not known is written as the word null inside its usual surroundings,
        // which gives "null (null)" for the system and "null MB" for the memory. The doubled
        // backslashes are C++ escapes; the text holds single ones.
        QTest::newRow("nothing known, a document")
            << false << std::optional(u"C:\\Spool\\Brief-1.pdf"_s)
            << u"Version: 3.0.0\nRevision: 5425\nSystem: null (null)\nSystem-Memory: null MB\nCPU-Cores: null\n"
               u"Benutzer: null\nAPI-Endpoint: https://x/v3.0/rest\nPDF-Datei: C:\\Spool\\Brief-1.pdf"_s;
    }
    void supportText()
    {
        QFETCH(bool, known);
        QFETCH(std::optional<QString>, input);
        QFETCH(QString, text);
        SystemInfo::Facts facts;
        // The values fill the struct in member order. Without this assignment the facts stay
        // default-constructed, which stands for nothing known.
        if (known)
            facts = {u"Windows 11"_s, u"23H2"_s, 16384, 8, u"eva"_s};
        // The leading :: is needed because this slot has the same name as the function under test
        // and would be found first.
        QCOMPARE(::supportText(u"3.0.0"_s, u"5425"_s, facts, u"https://x/v3.0/rest"_s, input), text);
    }

    // The message that there is no update needs both conditions: the status is active and the
    // recommended version equals the running 3.0.0. A deprecated version leads to the update
    // dialog even when the recommended number is its own.
    void updateCheck_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("recommended");
        QTest::addColumn<QString>("shown");
        QTest::newRow("active, same version") << u"active"_s << u"3.0.0"_s << u"messageDialog"_s;
        QTest::newRow("active, other version") << u"active"_s << u"3.1.0"_s << u"updateDialog"_s;
        QTest::newRow("deprecated, same version") << u"deprecated"_s << u"3.0.0"_s << u"updateDialog"_s;
    }
    void updateCheck()
    {
        QFETCH(QString, status);
        QFETCH(QString, recommended);
        QFETCH(QString, shown);
        // Set before the dialog opens, so the answer is in place by the time the click sends the
        // request.
        _ui.simulator.setVersionVerdict(status, recommended);
        InfoDialog* dialog = open();
        QVERIFY(dialog);
        QCOMPARE(dialog->findChild<QLabel*>(u"infoVersion"_s)->text(), u"v3.0.0"_s);
        QTest::mouseClick(dialog->findChild<QPushButton*>(u"infoCheckUpdates"_s), Qt::LeftButton);
        // Asked again until the expected dialog is in front, because a loading dialog can be the
        // active one while the check is under way.
        QTRY_COMPARE(QApplication::activeModalWidget()->objectName(), shown);
        if (shown == u"messageDialog")
            QCOMPARE(TestSupport::topmost(u"messageDialog"_s)->findChild<QLabel*>(u"messageText"_s)->text(),
                     u"Kein Update verfügbar."_s);
    }

    // Here the check fails at the connection instead of with an answer from the service, which the
    // "ConnectionException: " at the start of the details confirms.
    void failedCheckShowsTheError()
    {
        _ui.pointAtClosedPort();
        InfoDialog* dialog = open();
        QTest::mouseClick(dialog->findChild<QPushButton*>(u"infoCheckUpdates"_s), Qt::LeftButton);
        QTRY_VERIFY(TestSupport::topmost(u"errorDialog"_s));
        QWidget* error = TestSupport::topmost(u"errorDialog"_s);
        QCOMPARE(error->findChild<QLabel*>(u"errorMessage"_s)->text(),
                 u"Die Prüfung auf Updates ist fehlgeschlagen."_s);
        // Compares the beginning alone; what follows the exception's name is left open.
        QVERIFY(error->findChild<QLabel*>(u"errorDetails"_s)->text().startsWith(u"ConnectionException: "_s));
        // The loading dialog has gone; the info dialog is what stays below.
        error->close();
        QTRY_COMPARE(QApplication::activeModalWidget(), dialog);
    }

    // The answer is the object name of the button to click, with two special values: an empty
    // string clicks near the corner of the question, and "Return" presses the key on the widget
    // that has the focus.
    void supportAndReset_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("confirm");
        QTest::newRow("Nein") << u"rejectButton"_s << false;
        QTest::newRow("click beside") << QString() << false;
        QTest::newRow("Ja") << u"acceptButton"_s << true;
        // The question starts on "Nein": Return right away keeps the configuration.
        QTest::newRow("Return on the button it starts on") << u"Return"_s << false;
    }
    // Works through three dialogs, one over the other: info, support information, question. A
    // confirmed reset ends them all, while any other answer brings back the support information
    // with the account still there.
    void supportAndReset()
    {
        QFETCH(QString, answer);
        QFETCH(bool, confirm);
        InfoDialog* dialog = open();
        QTest::mouseClick(dialog->findChild<QPushButton*>(u"infoSupport"_s), Qt::LeftButton);
        QTRY_VERIFY(TestSupport::topmost<QDialog>(u"supportDialog"_s));
        QDialog* support = TestSupport::topmost<QDialog>(u"supportDialog"_s);
        const QString text = support->findChild<QPlainTextEdit*>(u"supportText"_s)->toPlainText();
        // No document belongs to this window, so the text ends right after the label of the last
        // line.
        QVERIFY2(text.endsWith(u"\nPDF-Datei: "_s), qPrintable(text));
        // The line breaks on both sides make the match cover a whole line; an endpoint that merely
        // begins with the simulator's address would not pass.
        QVERIFY(text.contains(u"\nAPI-Endpoint: "_s % _ui.simulator.baseUrl().toString() % u'\n'));
        // Seven line breaks separate the eight lines that supportText_data() spells out, so a
        // value that brought its own line break would show up here.
        QCOMPARE(text.count(u'\n'), 7);
        QTest::mouseClick(support->findChild<QPushButton*>(u"supportReset"_s), Qt::LeftButton);
        QTRY_VERIFY(TestSupport::topmost<QDialog>(u"confirmationDialog"_s));
        auto* question = TestSupport::topmost<QDialog>(u"confirmationDialog"_s);
        QCOMPARE(question->findChild<QLabel*>(u"messageText"_s)->text(),
                 u"Möchten Sie die Konfiguration wirklich zurück setzen?"_s);
        QCOMPARE(question->findChild<QPushButton*>(u"rejectButton"_s)->text(), u"Nein"_s);
        QCOMPARE(question->findChild<QPushButton*>(u"acceptButton"_s)->text(), u"Ja"_s);
        if (answer.isEmpty())
        {
            // The position counts from the dialog's own top left corner. At (3, 3) it hits the
            // area around the card, which belongs to the dialog too.
            QTest::mouseClick(question, Qt::LeftButton, {}, QPoint(3, 3));
        }
        else if (answer == u"Return")
        {
            auto* safe = question->findChild<QPushButton*>(u"rejectButton"_s);
            QVERIFY(safe->isDefault());
            // The focus can arrive a little after the dialog appears, so the check is repeated.
            // The key then goes to the focus widget and not to a button by name, which makes it
            // the key press a user would make.
            QTRY_COMPARE(QApplication::focusWidget(), safe);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        }
        else
        {
            QTest::mouseClick(question->findChild<QPushButton*>(answer), Qt::LeftButton);
        }
        if (confirm)
        {
            // No running task is left once the info dialog, whose task open() started, has ended
            // as well. The reset therefore closes the dialogs beneath the question too.
            QTRY_COMPARE(_ui.running(), 0);
            QTRY_VERIFY(_ui.config->apiAccounts().isEmpty());
        }
        else
        {
            QTRY_COMPARE(QApplication::activeModalWidget(), support);
            QCOMPARE(_ui.config->apiAccounts().size(), 1);
        }
    }

    // The info dialog and the support information close by a click beside them, one at a time.
    void closedByAClickBeside()
    {
        InfoDialog* dialog = open();
        QVERIFY(dialog);
        // A QLabel left at its default format guesses from the content whether a text is rich
        // text. The list of such labels has to be empty.
        QCOMPARE(TestSupport::labelsWithGuessedFormat(dialog), QStringList());
        QTest::mouseClick(dialog->findChild<QPushButton*>(u"infoSupport"_s), Qt::LeftButton);
        QTRY_VERIFY(TestSupport::topmost(u"supportDialog"_s));
        QDialog* support = TestSupport::topmost(u"supportDialog"_s);
        QTest::mouseClick(support, Qt::LeftButton, {}, QPoint(3, 3));
        QTRY_COMPARE(QApplication::activeModalWidget(), dialog);
        // One click closes one dialog: the task of the info dialog must still be running after the
        // support information has gone.
        QVERIFY(_ui.running() > 0);
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(3, 3));
        QTRY_COMPARE(_ui.running(), 0);
        QCOMPARE(_ui.config->apiAccounts().size(), 1);
    }

    // Opened from the info dialog, the update dialog and the download dialog still measure themselves
    // against the program's window: 90 % and 55 % of its width.
    void updateDialogsTakeTheWindowsWidth()
    {
        // A recommended version other than the running one is needed here, as otherwise the check
        // ends in a message and there is no update dialog to measure.
        _ui.simulator.setVersionVerdict(u"active"_s, u"3.1.0"_s);
        InfoDialog* dialog = open();
        QTest::mouseClick(dialog->findChild<QPushButton*>(u"infoCheckUpdates"_s), Qt::LeftButton);
        QTRY_VERIFY(TestSupport::topmost(u"updateDialog"_s));
        QWidget* update = TestSupport::topmost(u"updateDialog"_s);
        // Rounded to whole pixels: in a window 1001 wide, 900.9 becomes 901.
        QCOMPARE(cardWidth(update), qRound(_ui.window.width() * 0.9));
        QTest::mouseClick(update->findChild<QPushButton*>(u"updateNow"_s), Qt::LeftButton);
        QTRY_VERIFY(TestSupport::topmost(u"downloadUpdateDialog"_s));
        // The share is taken from the program's window and not from the update dialog's card: in a
        // window 1000 wide this card is 550, whereas 55 % of the 900 wide card would be 495.
        QCOMPARE(cardWidth(TestSupport::topmost(u"downloadUpdateDialog"_s)), qRound(_ui.window.width() * 0.55));
        // Neither is closed by a click beside it.
        QTest::mouseClick(TestSupport::topmost(u"downloadUpdateDialog"_s), Qt::LeftButton, {}, QPoint(3, 3));
        // Outstanding answers are taken in first, so that a dialog closing late after the click
        // would still be noticed by the next check.
        _ui.waitForAnswers();
        QVERIFY(TestSupport::topmost(u"downloadUpdateDialog"_s));
    }

    // Every component's full notice, down to its last sentence, under its own copyright line.
    void licences_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("component");
        QTest::addColumn<QStringList>("sentences");
        // The list entry carries the version of the Qt library that is loaded at run time, so the
        // expected text follows that library without being edited.
        QTest::newRow("Qt") << 0 << u"Qt "_s + QString::fromLatin1(qVersion())
                            << QStringList{
                                   u"Copyright (C) The Qt Company Ltd. and other contributors."_s,
                                   u"Einzelheiten nennen die Abschnitte 15 und 16 der GNU General Public "
                                   u"License, Version 3."_s,
                                   u"permanent authorization for you to choose that version for the Library."_s,
                                   u"But first, please read <https://www.gnu.org/licenses/why-not-lgpl.html>."_s};
        const QString mitEnd =
            u"OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE SOFTWARE."_s;
        QTest::newRow("QCoro") << 1 << u"QCoro"_s << QStringList{u"Copyright (c) 2021 Daniel Vrátil"_s, mitEnd};
        QTest::newRow("nlohmann/json") << 2 << u"nlohmann/json"_s
                                       << QStringList{u"Copyright (c) 2013-2022 Niels Lohmann"_s, mitEnd};
        // This licence closes with other words than mitEnd, so the row brings its own last
        // sentence.
        QTest::newRow("libsodium") << 3 << u"libsodium"_s
                                   << QStringList{u"Copyright (c) 2013-2023 Frank Denis"_s,
                                                  u"OR IN CONNECTION WITH THE USE OR PERFORMANCE OF THIS SOFTWARE."_s};
    }
    void licences()
    {
        QFETCH(int, row);
        QFETCH(QString, component);
        QFETCH(QStringList, sentences);
        InfoDialog* dialog = open();
        QTest::mouseClick(dialog->findChild<QPushButton*>(u"infoLicences"_s), Qt::LeftButton);
        QTRY_VERIFY(TestSupport::topmost(u"licencesDialog"_s));
        QDialog* licences = TestSupport::topmost(u"licencesDialog"_s);
        auto* list = licences->findChild<QListWidget*>(u"licenceComponents"_s);
        // The data has rows 0 to 3, one for each entry. A component added to the dialog fails here
        // until its row is added as well.
        QCOMPARE(list->count(), 4);
        // Screen readers name both halves of the page.
        QCOMPARE(list->accessibleName(), u"Komponenten"_s);
        QCOMPARE(licences->findChild<QPlainTextEdit*>(u"licenceText"_s)->accessibleName(), u"Lizenztext"_s);
        // The text is read right after this without waiting, so the page has to follow the
        // selection at once.
        list->setCurrentRow(row);
        QCOMPARE(list->currentItem()->text(), component);
        // The texts keep their line breaks; a sentence may run over several lines.
        const QString page = licences->findChild<QPlainTextEdit*>(u"licenceText"_s)->toPlainText().simplified();
        // The failing sentence is printed, because the loop would otherwise not tell which of them
        // is missing.
        for (const QString& sentence : sentences)
            QVERIFY2(page.contains(sentence), qPrintable(sentence));
        QCOMPARE(TestSupport::labelsWithGuessedFormat(licences), QStringList());
        QTest::mouseClick(licences, Qt::LeftButton, {}, QPoint(3, 3));
        QTRY_COMPARE(QApplication::activeModalWidget(), dialog);
    }

    // The web site's link can be reached with Tab and is framed while it has the focus. In the program's
    // look, as the program sets it at start (last here, so the cases above keep theirs).
    void websiteLinkShowsItsFocus()
    {
        Theme::apply(*qApp);
        InfoDialog* dialog = open();
        QVERIFY(dialog);
        // Without an active window there is no focus widget, and the key presses below would have
        // no receiver.
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        QTRY_VERIFY(QApplication::focusWidget());
        auto* link = dialog->findChild<QLabel*>(u"infoWebsite"_s);
        // The limit of 20 presses ends the loop if Tab does not reach the link; the comparison
        // after it then reports the failure.
        for (int presses = 0; presses < 20 && QApplication::focusWidget() != link; ++presses)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), link);
        const QImage focused = link->grab().toImage();
        // Qt's label stops once more on its link before Tab leaves it.
        for (int presses = 0; presses < 2 && QApplication::focusWidget() == link; ++presses)
            QTest::keyClick(link, Qt::Key_Tab);
        QVERIFY(QApplication::focusWidget() != link);
        // Any difference between the two pictures passes, so this proves that the focus can be
        // seen, not what the frame looks like.
        QVERIFY(link->grab().toImage() != focused);
    }
};

// The include that follows brings in the generated meta-object code. It is needed because the
// Q_OBJECT class is defined in a .cpp file; without it the test does not link.
QTEST_MAIN(TestInfoDialog)
#include "tst_info_dialog.moc"
