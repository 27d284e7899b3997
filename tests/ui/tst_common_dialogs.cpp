#include "app/async.h"
#include "label_formats.h"
#include "widgets/error_dialog.h"
#include "widgets/loading_dialog.h"
#include "widgets/message_dialog.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
QCoro::Task<void> showAndNote(QWidget* window, QString message, std::optional<QString> details, bool* closed)
{
    co_await showErrorDialog(window, std::move(message), std::move(details));
    *closed = true;
}

ErrorDialog* openErrorDialog(QWidget* window, const QString& message, const std::optional<QString>& details,
                             bool* closed)
{
    runDetached(showAndNote(window, message, details, closed));
    return qobject_cast<ErrorDialog*>(QApplication::activeModalWidget());
}
} // namespace

class TestCommonDialogs : public QObject
{
    Q_OBJECT

private:
    QWidget _window;

private Q_SLOTS:
    void initTestCase()
    {
        _window.resize(850, 640);
        _window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&_window));
    }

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
        bool closed = false;
        ErrorDialog* dialog = openErrorDialog(&_window, u"Fehler beim anlegen des Auftrags."_s, details, &closed);
        QVERIFY(dialog);
        QCOMPARE(dialog->findChild<QLabel*>(u"errorTitle"_s)->text(), u"Fehler"_s);
        QCOMPARE(dialog->findChild<QLabel*>(u"errorMessage"_s)->text(), u"Fehler beim anlegen des Auftrags."_s);
        auto* detailsLabel = dialog->findChild<QLabel*>(u"errorDetails"_s);
        QCOMPARE(detailsLabel != nullptr, details.has_value());
        if (detailsLabel)
        {
            QCOMPARE(detailsLabel->text(), *details);
            QVERIFY(detailsLabel->alignment() & Qt::AlignRight);
        }
        if (byButton)
            QTest::mouseClick(dialog->findChild<QPushButton*>(u"errorOk"_s), Qt::LeftButton);
        else
            QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(3, 3));
        QTRY_VERIFY(closed);
    }

    void longDetailsScroll()
    {
        bool closed = false;
        const QString answer = QString(u"{\"detail\":\"Zeile\"}\n"_s).repeated(200);
        ErrorDialog* dialog = openErrorDialog(&_window, u"Fehler beim abrufen der Vorschau."_s, answer, &closed);
        QVERIFY(dialog);
        QVERIFY(dialog->card()->height() <= _window.height());
        auto* ok = dialog->findChild<QPushButton*>(u"errorOk"_s);
        QVERIFY(ok->isVisible());
        QVERIFY(dialog->findChild<QScrollArea*>(u"errorContent"_s)->verticalScrollBar()->maximum() > 0);
        QTest::mouseClick(ok, Qt::LeftButton);
        QTRY_VERIFY(closed);
    }

    void loadingDialogOnlyClosesByItsOwner()
    {
        QPointer<LoadingDialog> dialog;
        {
            LoadingDialogGuard guard = showLoadingDialog(&_window, u"Auftrag wird eingeplant"_s);
            dialog = guard.dialog();
            QTRY_COMPARE(QApplication::activeModalWidget(), dialog.data());
            QCOMPARE(dialog->findChild<QLabel*>(u"loadingText"_s)->text(), u"Auftrag wird eingeplant"_s);
            QTest::keyClick(dialog, Qt::Key_Escape);
            QVERIFY(!dialog->close());
            QVERIFY(dialog->isVisible());
            guard.close();
            QVERIFY(!dialog->isVisible());
            guard.close();
        }
        QTRY_VERIFY(dialog.isNull());

        // Leaving the scope early, as a failing step does, closes it as well.
        try
        {
            LoadingDialogGuard guard = showLoadingDialog(&_window, u"Lade Dokument"_s);
            dialog = guard.dialog();
            throw std::runtime_error("kaputt");
        }
        catch (const std::runtime_error&)
        {
        }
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
        bool closed = false;
        std::optional<LoadingDialogGuard> loading;
        if (dialog == u"errorDialog")
            openErrorDialog(&_window, label == u"errorMessage" ? text : u"Fehler"_s,
                            label == u"errorDetails" ? std::optional(text) : std::nullopt, &closed);
        else if (dialog == u"confirmationDialog")
            runDetached([](QWidget* window, QString question, bool* done) -> QCoro::Task<void> {
                co_await showConfirmationDialog(window, question, u"Abbrechen"_s, u"Bestätigen"_s);
                *done = true;
            }(&_window, text, &closed));
        else
            loading.emplace(showLoadingDialog(&_window, text));
        QTRY_VERIFY(QApplication::activeModalWidget());
        QWidget* shown = QApplication::activeModalWidget();
        QCOMPARE(shown->objectName(), dialog);
        auto* line = shown->findChild<QLabel*>(label);
        QCOMPARE(line->text(), text);
        QCOMPARE(line->textFormat(), Qt::PlainText);
        QCOMPARE(TestSupport::labelsWithGuessedFormat(shown), QStringList());
        if (loading)
            return;
        qobject_cast<QDialog*>(shown)->reject();
        QTRY_VERIFY(closed);
    }
};

QTEST_MAIN(TestCommonDialogs)
#include "tst_common_dialogs.moc"
