/*
 * Opens the shared dialogs over one window and checks what they show, how they close and what they
 * answer. Most tests start a dialog's coroutine through the fixture, pick up the dialog as the
 * active modal widget, act on children found by object name and wait until no started coroutine is
 * left. The window and the fixture are shared by all tests, so a dialog left open or a changed
 * palette would reach the next one. Two further tests turn to the fixture itself: which log lines
 * fail a test and which requests it accepts.
 */
#include "label_formats.h"
#include "ui/async.h"
#include "ui_fixture.h"
#include "utils/log.h"
#include "widgets/kit/error_dialog.h"
#include "widgets/kit/loading_dialog.h"
#include "widgets/kit/message_dialog.h"
#include "widgets/kit/overlay_dialog.h"
#include "widgets/kit/theme.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

class TestCommonDialogs : public QObject
{
    Q_OBJECT

private:
    TestSupport::UiFixture _ui;

    // Starts the dialog and returns it without waiting, which relies on the dialog being modal by
    // the time run returns. The result is null if nothing is modal or the modal widget is of
    // another type, so tests that use it check it first. The caller has to close the dialog, since
    // its coroutine runs until then.
    ErrorDialog* openErrorDialog(const QString& message, const std::optional<QString>& details)
    {
        _ui.run(showErrorDialog(&_ui.window, message, details));
        return qobject_cast<ErrorDialog*>(QApplication::activeModalWidget());
    }

private Q_SLOTS:
    // Runs once before the first test, because the dialogs are opened over this window.
    void initTestCase() { TestSupport::UiFixture::showWindow(_ui.window); }

    // Runs after each test row, so failures the fixture collected count against the row that was
    // running.
    void cleanup() { QCOMPARE(_ui.failures(), QStringList()); }

    void errorDialog_data()
    {
        QTest::addColumn<std::optional<QString>>("details");
        QTest::addColumn<bool>("byButton");
        QTest::newRow("message alone, OK") << std::optional<QString>() << true;
        QTest::newRow("with details, click beside")
            << std::optional(u"ConnectionException: Connection refused"_s) << false;
    }
    void errorDialog()
    {
        QFETCH(std::optional<QString>, details);
        QFETCH(bool, byButton);
        ErrorDialog* dialog = openErrorDialog(u"Fehler beim anlegen des Auftrags."_s, details);
        QVERIFY(dialog);
        QCOMPARE(dialog->findChild<QLabel*>(u"errorTitle"_s)->text(), u"Fehler"_s);
        QCOMPARE(dialog->findChild<QLabel*>(u"errorMessage"_s)->text(), u"Fehler beim anlegen des Auftrags."_s);
        auto* detailsLabel = dialog->findChild<QLabel*>(u"errorDetails"_s);
        // The label must be missing altogether without details, not merely empty.
        QCOMPARE(detailsLabel != nullptr, details.has_value());
        if (detailsLabel)
        {
            QCOMPARE(detailsLabel->text(), *details);
            QVERIFY(detailsLabel->alignment() & Qt::AlignRight);
        }
        // The dialog reaches beyond its card, so a point 3 pixels from its corner lies beside the
        // card. Clicking there must end the dialog just as OK does.
        if (byButton)
            QTest::mouseClick(dialog->findChild<QPushButton*>(u"errorOk"_s), Qt::LeftButton);
        else
            QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(3, 3));
        // Waits for the coroutine to end, so that the next row does not start with this dialog
        // still open.
        QTRY_COMPARE(_ui.running(), 0);
    }

    // What the fixture watches: a critical log line the test did not announce, and a warning of Qt that
    // is not a known harmless one, fail the running test.
    void unannouncedFailuresFailTheTest()
    {
        TestSupport::UiFixture::expectCritical(u"Eingeplant"_s);
        Log::c(u"Eingeplant"_s);
        // The expectation applies to the next check, so the fixture has to make its check while
        // the line is being logged. If this one were still unused at the second QEXPECT_FAIL, that
        // would be a failure in itself.
        QEXPECT_FAIL("", "a critical line that was not announced", Continue);
        Log::c(u"Unerwartet"_s);
        // Has no expectation before it: this warning is one the fixture must let pass.
        qWarning("This plugin does not support propagateSizeHints()");
        QEXPECT_FAIL("", "a warning of Qt that is not known as harmless", Continue);
        qWarning("QWidget::setLayout: Attempting to set QLayout on a widget that already has a layout");
    }

    // The requests the fixture lets pass: the service's operations, and what lies outside its base address.
    void requestsOfTheInterface_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<bool>("operation");
        QTest::newRow("job list") << QByteArray("GET") << QByteArray("/v3.0/rest/jobs") << true;
        QTest::newRow("new job") << QByteArray("POST") << QByteArray("/v3.0/rest/jobs") << true;
        QTest::newRow("state change") << QByteArray("PUT") << QByteArray("/v3.0/rest/jobs/240001") << true;
        QTest::newRow("recipients") << QByteArray("GET") << QByteArray("/v3.0/rest/jobs/240001/recipients") << true;
        QTest::newRow("version") << QByteArray("GET") << QByteArray("/v3.0/rest/service/checkVersion") << true;
        QTest::newRow("installer") << QByteArray("GET") << QByteArray("/downloads/TessaroBrevimo-3.1.0.exe") << true;
        // The method decides along with the path: the same path is accepted with PUT in the row
        // "state change".
        QTest::newRow("one job read") << QByteArray("GET") << QByteArray("/v3.0/rest/jobs/240001") << false;
        QTest::newRow("job deleted") << QByteArray("DELETE") << QByteArray("/v3.0/rest/jobs/240001") << false;
        QTest::newRow("unknown resource") << QByteArray("GET") << QByteArray("/v3.0/rest/faxes") << false;
    }
    void requestsOfTheInterface()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, path);
        QFETCH(bool, operation);
        VezOreSimulator::RecordedRequest request;
        request.method = method;
        request.path = path;
        request.target = path;
        // The fixture answers with an empty result for a request it lets pass, so emptiness has to
        // match the operation column.
        QCOMPARE(TestSupport::UiFixture::outsideTheInterface(request).isEmpty(), operation);
    }

    // Where the window system cannot blend translucent windows (X without a compositor), the barrier
    // is painted over a picture of the window it covers, dimmed: never a black square over the window.
    void barrierWithoutBlending_data()
    {
        QTest::addColumn<bool>("blending");
        QTest::newRow("blending") << true;
        QTest::newRow("no blending") << false;
    }
    void barrierWithoutBlending()
    {
        QFETCH(bool, blending);
        // Has to be set before the dialog opens, and is not tied to one dialog, hence the guard on
        // the next line.
        OverlayDialog::setBlendingForTests(blending);
        // Takes the override back even when a failed check returns from the test early.
        const auto reset = qScopeGuard([] { OverlayDialog::setBlendingForTests(std::nullopt); });
        QPalette palette = _ui.window.palette();
        // Red, green and blue differ clearly, so neither a black square nor a grey one could pass
        // for the dimmed window.
        palette.setColor(QPalette::Window, QColor(0x20, 0xC0, 0x40));
        _ui.window.setPalette(palette);
        _ui.window.setAutoFillBackground(true);
        // Paints at once instead of waiting for the event loop, so the new colour is on the window
        // before the dialog opens.
        _ui.window.repaint();
        // An empty QString still makes a filled optional, so details are passed here, only without
        // text.
        ErrorDialog* dialog = openErrorDialog(u"Fehler beim abrufen der Vorschau."_s, QString());
        QVERIFY(dialog);
        QCOMPARE(dialog->blends(), blending);
        QCOMPARE(dialog->testAttribute(Qt::WA_TranslucentBackground), blending);
        // With real blending the window shows through from behind and is not part of what the
        // dialog itself paints, so there is nothing to compare.
        if (!blending)
        {
            // What the dialog shows beside its card: the window's green under the scrim.
            const QImage shown = dialog->grab().toImage();
            const QColor corner = shown.pixelColor(2, 2);
            // The share of the window's colour left under the scrim, counting no colour of the
            // scrim's own. With an alpha of 0.5, green 192 would become 96 and red 32 would become
            // 16; a difference of up to 3 is allowed for rounding.
            const double kept = 1.0 - Theme::scrim().alphaF();
            QVERIFY2(qAbs(corner.green() - qRound(0xC0 * kept)) <= 3 && qAbs(corner.red() - qRound(0x20 * kept)) <= 3,
                     qPrintable(corner.name()));
        }
        QTest::mouseClick(dialog->findChild<QPushButton*>(u"errorOk"_s), Qt::LeftButton);
        QTRY_COMPARE(_ui.running(), 0);
        // Gives the shared window its usual look back for the tests that follow.
        _ui.window.setAutoFillBackground(false);
        _ui.window.setPalette(QPalette());
    }

    void longDetailsScroll()
    {
        // Two hundred lines, meant to be taller than the window, so that the card must limit its
        // height and scroll the rest.
        const QString answer = QString(u"{\"detail\":\"Zeile\"}\n"_s).repeated(200);
        ErrorDialog* dialog = openErrorDialog(u"Fehler beim abrufen der Vorschau."_s, answer);
        QVERIFY(dialog);
        QVERIFY(dialog->card()->height() <= _ui.window.height());
        auto* ok = dialog->findChild<QPushButton*>(u"errorOk"_s);
        QVERIFY(ok->isVisible());
        // The maximum of a scroll bar is 0 while the content fits, so a larger value means the
        // text really overflows.
        QVERIFY(dialog->findChild<QScrollArea*>(u"errorContent"_s)->verticalScrollBar()->maximum() > 0);
        QTest::mouseClick(ok, Qt::LeftButton);
        QTRY_COMPARE(_ui.running(), 0);
    }

    void loadingDialogOnlyClosesByItsOwner()
    {
        // Turns null when the dialog is deleted, which happens after the guard's scope has ended.
        QPointer<LoadingDialog> dialog;
        {
            LoadingDialogGuard guard = showLoadingDialog(&_ui.window, u"Auftrag wird eingeplant"_s);
            dialog = guard.dialog();
            QTRY_COMPARE(QApplication::activeModalWidget(), dialog.data());
            QCOMPARE(dialog->findChild<QLabel*>(u"loadingText"_s)->text(), u"Auftrag wird eingeplant"_s);
            // Escape would reject an ordinary QDialog, and close would return true; this dialog
            // has to withstand both.
            QTest::keyClick(dialog, Qt::Key_Escape);
            QVERIFY(!dialog->close());
            QVERIFY(dialog->isVisible());
            guard.close();
            QVERIFY(!dialog->isVisible());
            // Closing twice must do no harm, and the guard's destructor still runs after this at
            // the end of the scope.
            guard.close();
        }
        // The deletion may wait for the event loop, so it is polled, while the hiding above is
        // checked at once.
        QTRY_VERIFY(dialog.isNull());

        // Leaving the scope early, as a failing step does, closes it as well.
        try
        {
            LoadingDialogGuard guard = showLoadingDialog(&_ui.window, u"Lade Dokument"_s);
            dialog = guard.dialog();
            // Unwinding destroys the guard, which is what has to close the dialog here.
            throw std::runtime_error("kaputt");
        }
        catch (const std::runtime_error&)
        {
        }
        // The dialog may be deleted already or merely hidden; both count as closed, and no event
        // loop turn is granted for it.
        QVERIFY(!dialog || !dialog->isVisible());
    }

    // A service answer, a name or a path with markup in it is shown exactly as it reads.
    void outsideTextStaysPlain_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("text");
        QTest::newRow("error details") << u"errorDialog"_s << u"errorDetails"_s
                                       << u"VezOreException: VezORE Error 500: <html><body><h1>Internal Server "
                                          u"Error</h1></body></html>"_s;
        QTest::newRow("error message") << u"errorDialog"_s << u"errorMessage"_s
                                       << u"Fehler beim einlesen des Druckauftrags.\n<b>C:\\Spool\\x.pdf</b>"_s;
        QTest::newRow("question") << u"confirmationDialog"_s << u"messageText"_s
                                  << u"Möchten Sie das Brevimo-Konto \"<i>Kanzlei</i>\" wirklich entfernen?"_s;
        QTest::newRow("loading") << u"loadingDialog"_s << u"loadingText"_s << u"Lade <u>Dokument</u>"_s;
    }
    void outsideTextStaysPlain()
    {
        QFETCH(QString, dialog);
        QFETCH(QString, label);
        QFETCH(QString, text);
        // Declared outside the branches because the loading dialog stays open only as long as its
        // guard lives. It remains empty for the other two dialogs.
        std::optional<LoadingDialogGuard> loading;
        // The label name decides where the text goes. For "errorDetails" the message becomes a
        // plain "Fehler"; for "errorMessage" no details are passed.
        if (dialog == u"errorDialog")
            openErrorDialog(label == u"errorMessage" ? text : u"Fehler"_s,
                            label == u"errorDetails" ? std::optional(text) : std::nullopt);
        else if (dialog == u"confirmationDialog")
            _ui.run([](QWidget* window, QString question) -> QCoro::Task<void> {
                co_await showConfirmationDialog(window, question, u"Abbrechen"_s, u"Bestätigen"_s);
            }(&_ui.window, text));
        else
            loading.emplace(showLoadingDialog(&_ui.window, text));
        QTRY_VERIFY(QApplication::activeModalWidget());
        QWidget* shown = QApplication::activeModalWidget();
        QCOMPARE(shown->objectName(), dialog);
        auto* line = shown->findChild<QLabel*>(label);
        QCOMPARE(line->text(), text);
        // The text comparison alone proves little, since text returns the source string even when
        // the label renders it as markup.
        QCOMPARE(line->textFormat(), Qt::PlainText);
        QCOMPARE(TestSupport::labelsWithGuessedFormat(shown), QStringList());
        // The loading dialog refuses to be closed from outside and was not started through the
        // fixture, so the guard's destructor closes it on return.
        if (loading)
            return;
        // Ends either of the other dialogs without looking for its buttons, which lets the
        // coroutine behind it finish.
        qobject_cast<QDialog*>(shown)->reject();
        QVERIFY(_ui.waitUntilAllEnded());
    }

    // A question starts on its cancelling answer, Return presses the focused answer, and only that one: the
    // dialog's default answer is not pressed as well.
    void questionAnswersByKeyboard_data()
    {
        QTest::addColumn<int>("tabs");
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("as it starts") << 0 << false;
        QTest::newRow("after Tab") << 1 << true;
    }
    void questionAnswersByKeyboard()
    {
        QFETCH(int, tabs);
        QFETCH(bool, confirmed);
        // Shared with the coroutine, so the storage outlives this function if a failed check
        // returns early. The optional tells "not answered yet" from the answer false.
        auto answer = std::make_shared<std::optional<bool>>();
        _ui.run([](QWidget* window, std::shared_ptr<std::optional<bool>> result) -> QCoro::Task<void> {
            *result = co_await showConfirmationDialog(window, u"Wirklich?"_s, u"Nein"_s, u"Ja"_s);
        }(&_ui.window, answer));
        QTRY_VERIFY(QApplication::activeModalWidget());
        auto* question = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // Keyboard focus belongs to the active window, so focusWidget is of no use before this.
        QVERIFY(QTest::qWaitForWindowActive(question));
        QTRY_COMPARE(QApplication::focusWidget(), question->findChild<QPushButton*>(u"rejectButton"_s));
        // Each Tab goes to the widget that has the focus at that moment. No Tab leaves the
        // cancelling button focused and gives false; one Tab moves on to the confirming button and
        // gives true.
        for (int tab = 0; tab < tabs; ++tab)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // Has to exist before Return is pressed, or the signal would go uncounted.
        QSignalSpy answered(question, &QDialog::finished);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(_ui.waitUntilAllEnded());
        QCOMPARE(*answer, std::optional(confirmed));
        // If Return also pressed the default button, the dialog could finish a second time; the
        // answer alone would not show that.
        QCOMPARE(answered.size(), 1);
    }
};

QTEST_MAIN(TestCommonDialogs)
#include "tst_common_dialogs.moc"
