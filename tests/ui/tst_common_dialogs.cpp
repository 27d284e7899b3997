#include "ui_fixture.h"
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

class TestCommonDialogs : public QObject
{
    Q_OBJECT

private:
    TestSupport::UiFixture _ui;

    ErrorDialog* openErrorDialog(const QString& message, const std::optional<QString>& details)
    {
        _ui.run(showErrorDialog(&_ui.window, message, details));
        return qobject_cast<ErrorDialog*>(QApplication::activeModalWidget());
    }

private Q_SLOTS:
    void initTestCase() { TestSupport::UiFixture::showWindow(_ui.window); }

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
        QTRY_COMPARE(_ui.running(), 0);
    }

    void longDetailsScroll()
    {
        const QString answer = QString(u"{\"detail\":\"Zeile\"}\n"_s).repeated(200);
        ErrorDialog* dialog = openErrorDialog(u"Fehler beim abrufen der Vorschau."_s, answer);
        QVERIFY(dialog);
        QVERIFY(dialog->card()->height() <= _ui.window.height());
        auto* ok = dialog->findChild<QPushButton*>(u"errorOk"_s);
        QVERIFY(ok->isVisible());
        QVERIFY(dialog->findChild<QScrollArea*>(u"errorContent"_s)->verticalScrollBar()->maximum() > 0);
        QTest::mouseClick(ok, Qt::LeftButton);
        QTRY_COMPARE(_ui.running(), 0);
    }

    void loadingDialogOnlyClosesByItsOwner()
    {
        QPointer<LoadingDialog> dialog;
        {
            LoadingDialogGuard guard = showLoadingDialog(&_ui.window, u"Auftrag wird eingeplant"_s);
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
            LoadingDialogGuard guard = showLoadingDialog(&_ui.window, u"Lade Dokument"_s);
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
