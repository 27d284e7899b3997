#include "app/async.h"
#include "widgets/error_dialog.h"
#include "widgets/loading_dialog.h"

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
};

QTEST_MAIN(TestCommonDialogs)
#include "tst_common_dialogs.moc"
