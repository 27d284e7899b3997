/*
 * Works the account dialogs with simulated typing and clicks, and checks what the user sees, what
 * the service is asked and what ends up in the store. One fixture serves all tests: the simulator
 * learns two accounts at the start, init() loads an empty configuration, and cleanup() closes
 * leftover dialogs and demands that the coroutines ended without failure. Dialogs are opened
 * through the fixture's run(), so closed() can tell when their caller has gone on. Results that
 * depend on a service answer arrive through the event loop and are awaited with the QTRY macros;
 * refusals made by the dialog itself are compared at once.
 */
#include "label_formats.h"
#include "missing_piece.h"
#include "platform/legacy_key_source.h"
#include "platform/sodium_secret_protection.h"
#include "providers/config.h"
#include "providers/input_file_provider.h"
#include "task_helpers.h"
#include "tmpfs_mount.h"
#include "ui/app_context.h"
#include "ui/async.h"
#include "ui/overview_values.h"
#include "ui_fixture.h"
#include "ui_helpers.h"
#include "widgets/accounts/api_account_dialog.h"
#include "widgets/accounts/config_dialog.h"
#include "widgets/kit/labelled_field.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {
// The service knows this key and the next one from initTestCase() on, each with an account name of
// its own.
const QString validKey = u"K4nzl31K3y000000000000000000000a"_s;
const QString otherValidKey = u"Zw31tK3y000000000000000000000000"_s;
// Has the full length, so it passes the dialog's own check and it is the service that turns it
// down.
const QString unknownKey = u"Unb3k4nnt00000000000000000000000"_s;
} // namespace

// The accounts dialog and the account key dialog over a window, against the service simulator, with
// the store in a temporary folder.
class TestAccountDialogs : public QObject
{
    Q_OBJECT

private:
    TestSupport::UiFixture _ui;

    // The coroutine runs up to its first wait inside run(), so the dialog is already the topmost
    // window here. The result is null when another window is on top. A null account asks for the
    // form of a new one.
    QDialog* openKeyDialog(ApiAccountPtr account, bool isDefault)
    {
        _ui.run(ApiAccountDialog::showAsync(&_ui.window, _ui.context(), std::move(account), isDefault));
        return TestSupport::topmost(u"apiAccountDialog"_s);
    }

    // Returns the dialog while its coroutine is still waiting; it counts as running until the
    // dialog is closed.
    QDialog* openConfigDialog()
    {
        _ui.run(showConfigDialog(&_ui.window, _ui.context()));
        return TestSupport::topmost(u"configDialog"_s);
    }

    // The dialog a test opened has closed and its caller has gone on.
    bool closed() { return _ui.running() == 0; }

    static void enter(QDialog* dialog, const QString& key)
    {
        auto* field = dialog->findChild<QLineEdit*>(u"apiKeyField"_s);
        // The field may hold a key already: the edit form starts with the current one, and a
        // refused key stays in place.
        field->clear();
        QTest::keyClicks(field, key);
        // Return submits the form, also with an empty key, for which no character is typed.
        QTest::keyClick(field, Qt::Key_Return);
    }

    static QString fieldError(QDialog* dialog)
    {
        auto* label = dialog->findChild<QLabel*>(u"apiKeyError"_s);
        // A hidden label counts as no error, whatever text it still holds.
        return label->isVisible() ? label->text() : QString();
    }

    // Counts since the last reset(), which empties the simulator's record.
    int validationRequests() const
    {
        int count = 0;
        for (const auto& request : _ui.simulator.requests())
            count += request.path.endsWith("/validation") ? 1 : 0;
        return count;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_ui.start());
        // These accounts stay for the whole run, as reset() clears only the simulator's faults and
        // requests. The names are what the service reports for a key; the dialog takes them for
        // new accounts.
        _ui.simulator.addAccount(validKey, u"Kanzlei Berger"_s);
        _ui.simulator.addAccount(otherValidKey, u"Zweitkonto"_s);
        TestSupport::UiFixture::showWindow(_ui.window);
    }

    void init()
    {
        _ui.reset();
        // reset() leaves the configuration unloaded, and the dialogs are to work on a loaded one.
        TestSupport::awaitTask(_ui.config->load());
    }

    void cleanup()
    {
        // Comes first, because the coroutine of an open dialog cannot end. This also clears up
        // after a test that failed halfway and left its dialogs open.
        TestSupport::closeDialogs();
        QVERIFY(_ui.waitUntilAllEnded());
        QCOMPARE(_ui.failures(), QStringList());
    }

    // The two flags choose the form. With isDefault set, title, button and height are the same
    // with or without an account, and the key field starts empty even though the account has a
    // key.
    void forms_data()
    {
        QTest::addColumn<bool>("withAccount");
        QTest::addColumn<bool>("isDefault");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("submit");
        QTest::addColumn<QString>("initialText");
        QTest::addColumn<int>("formHeight");
        QTest::newRow("new account") << false << false << u"Neues Brevimo-Konto hinzufügen"_s << u"Konto hinzufügen"_s
                                     << QString() << 80;
        QTest::newRow("edit account") << true << false << u"\"Kanzlei Berger\" bearbeiten"_s << u"Übernehmen"_s
                                      << validKey << 80;
        QTest::newRow("default account") << true << true << u"Autorisierungs-Schlüssel hinterlegen"_s << u"Übernehmen"_s
                                         << QString() << 140;
        QTest::newRow("first account") << false << true << u"Autorisierungs-Schlüssel hinterlegen"_s << u"Übernehmen"_s
                                       << QString() << 140;
    }
    void forms()
    {
        QFETCH(bool, withAccount);
        QFETCH(bool, isDefault);
        QFETCH(QString, title);
        QFETCH(QString, submit);
        QFETCH(QString, initialText);
        QFETCH(int, formHeight);
        // Made for the dialog only and not added to the configuration, which therefore has to be
        // empty at the end.
        const ApiAccountPtr account = withAccount ? ApiAccount::create(u"Kanzlei Berger"_s, validKey) : nullptr;
        QDialog* dialog = openKeyDialog(account, isDefault);
        QVERIFY(dialog);
        QCOMPARE(dialog->findChild<QLabel*>(u"apiAccountTitle"_s)->text(), title);
        QCOMPARE(dialog->findChild<QPushButton*>(u"submitButton"_s)->text(), submit);
        QCOMPARE(dialog->findChild<QWidget*>(u"apiAccountForm"_s)->height(), formHeight);
        // The introduction exists only in the default form; elsewhere the search gives null.
        QCOMPARE(dialog->findChild<QLabel*>(u"apiAccountIntro"_s) != nullptr, isDefault);
        auto* field = dialog->findChild<QLineEdit*>(u"apiKeyField"_s);
        QCOMPARE(field->text(), initialText);
        QCOMPARE(field->echoMode(), QLineEdit::Password);
        QCOMPARE(field->maxLength(), 32);
        // Focus arrives with the activation of the window, which may take some turns of the event
        // loop.
        QTRY_VERIFY(field->hasFocus());
        // A click beside this dialog does not close it; "Schließen" does, without result.
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(3, 3));
        QCOMPARE(QApplication::activeModalWidget(), dialog);
        QTest::mouseClick(dialog->findChild<QPushButton*>(u"closeButton"_s), Qt::LeftButton);
        QTRY_VERIFY(closed());
        QVERIFY(_ui.config->apiAccounts().isEmpty());
    }

    // The first row is one character short of the 32. The last one has the right length and is
    // refused only because the account is in the configuration.
    void refusedBeforeAsking_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("message");
        QTest::newRow("31 characters") << validKey.left(31) << u"Muss 32 Zeichen lang sein"_s;
        QTest::newRow("empty") << QString() << u"Muss 32 Zeichen lang sein"_s;
        QTest::newRow("key of another account")
            << otherValidKey << u"Ein Konto mit diesen Schlüssel existiert bereits"_s;
    }
    void refusedBeforeAsking()
    {
        QFETCH(QString, key);
        QFETCH(QString, message);
        TestSupport::awaitTask(_ui.config->addApiAccount(ApiAccount::create(u"Zweitkonto"_s, otherValidKey)));
        QDialog* dialog = openKeyDialog(nullptr, false);
        enter(dialog, key);
        // Compared without waiting: the refusal needs no answer, so it has to stand there as soon
        // as Return was handled.
        QCOMPARE(fieldError(dialog), message);
        // Gives a request sent in spite of the refusal time to arrive before the requests are
        // counted.
        _ui.waitForAnswers();
        QCOMPARE(validationRequests(), 0);
        QCOMPARE(QApplication::activeModalWidget(), dialog);
    }

    // A key the service does not know: it answers authValid false, or refuses the check (401, code 820).
    void rejectedThenValidKey_data()
    {
        QTest::addColumn<bool>("refusedCheck");
        QTest::newRow("authValid false") << false;
        QTest::newRow("check refused, 820") << true;
    }
    void rejectedThenValidKey()
    {
        QFETCH(bool, refusedCheck);
        // Without the fault the simulator answers for the unknown key by itself. The fault has to
        // be used up by this first check, since the valid key typed further down is expected to
        // pass in both rows.
        if (refusedCheck)
            _ui.simulator.injectFault(
                "GET", u"validation"_s,
                {.status = 401, .body = QByteArray(R"({"code":820,"title":"Unauthorized","detail":"not valid"})")});
        QDialog* dialog = openKeyDialog(nullptr, false);
        enter(dialog, unknownKey);
        QTRY_COMPARE(fieldError(dialog), u"Ungültiger Schlüssel"_s);
        // The field is locked during a check, so it must be usable again for the next try.
        QVERIFY(dialog->findChild<QLineEdit*>(u"apiKeyField"_s)->isEnabled());
        QCOMPARE(QApplication::activeModalWidget(), dialog);
        // A validation message takes the place of the rejection while it applies.
        enter(dialog, u"kurz"_s);
        QCOMPARE(fieldError(dialog), u"Muss 32 Zeichen lang sein"_s);

        enter(dialog, validKey);
        QTRY_VERIFY(closed());
        // Only the key was typed; the name in the store comes from the service.
        QTRY_COMPARE(_ui.storedAccounts(), QStringList{u"Kanzlei Berger="_s + validKey});
        // The form was not the default one, so adding this account does not bring up the
        // introduction.
        QVERIFY(!_ui.overview.showIntroduction());
    }

    // The sender's details of an account: refused beside their field with the reason, the dialog stays
    // and asks the service nothing; then stored with the account, the fax number as it is sent.
    void senderDetails()
    {
        TestSupport::awaitTask(_ui.config->addApiAccount(ApiAccount::create(u"Kanzlei Berger"_s, validKey)));
        const ApiAccountPtr account = _ui.config->apiAccounts().first();
        // Another process that has the account already.
        const std::unique_ptr<Config> other = _ui.freshConfig();
        TestSupport::awaitTask(other->load());
        const ApiAccountPtr othersAccount = other->apiAccounts().first();
        QDialog* dialog = openKeyDialog(account, false);
        QVERIFY(dialog);
        const auto field = [dialog](const QString& name) { return dialog->findChild<QLineEdit*>(name); };
        QTest::keyClicks(field(u"senderNameField"_s), u"Kanzlei Berger & Partner"_s);
        QTest::keyClicks(field(u"senderFaxField"_s), u"030 / 12ab"_s);
        QTest::keyClicks(field(u"costCenterDefaultField"_s), u"K-100"_s);
        QTest::keyClicks(field(u"countryCodeField"_s), u"49"_s);
        // The number holds letters, so the other three entries, though valid, are not taken either
        // and the dialog stays open.
        QTest::mouseClick(dialog->findChild<QPushButton*>(u"submitButton"_s), Qt::LeftButton);
        QString shown;
        // Looks for the row that wraps the fax field, so the right message beside another field
        // would not pass. Without such a row the text stays empty and the comparison fails.
        for (const LabelledField* row : dialog->findChildren<LabelledField*>())
            if (row->field() == field(u"senderFaxField"_s))
                shown = row->error();
        QCOMPARE(shown, u"Die Faxnummer enthält Buchstaben"_s);
        QCOMPARE(QApplication::activeModalWidget(), dialog);
        QCOMPARE(validationRequests(), 0);

        // Slash and hyphen are dropped and the groups end up one space apart: "030 / 123 45-67" is
        // stored as "030 123 45 67".
        field(u"senderFaxField"_s)->setText(u"030 / 123 45-67"_s);
        // Space toggles the box, which starts unticked; this is the `true` in the expected
        // details.
        QTest::keyClick(dialog->findChild<QCheckBox*>(u"headerCheck"_s), Qt::Key_Space);
        QTest::mouseClick(dialog->findChild<QPushButton*>(u"submitButton"_s), Qt::LeftButton);
        QTRY_VERIFY(closed());
        const ApiAccount::Sender expected{u"Kanzlei Berger & Partner"_s, u"030 123 45 67"_s, true, u"K-100"_s, u"49"_s};
        // Read from the object taken before the dialog opened: the dialog changes the account in
        // place.
        QTRY_COMPARE(account->sender(), expected);
        // Stored: a new reader of the store sees it, and the other process takes it over into the account it
        // has when it reads the store again.
        const std::unique_ptr<Config> fresh = _ui.freshConfig();
        TestSupport::awaitTask(fresh->load());
        QCOMPARE(fresh->apiAccounts().first()->sender(), expected);
        TestSupport::awaitTask(other->load());
        // Compares the pointers: loading again has to update the existing account, because others
        // may hold it.
        QCOMPARE(other->apiAccounts().first(), othersAccount);
        QCOMPARE(othersAccount->sender(), expected);
    }

    // A new key for an account that is configured already (the service issued another key): the dialog
    // says so and keeps the key for another try; nothing is added.
    void nameOfAConfiguredAccount()
    {
        // The configured account has the name that the service gives for validKey, but another
        // key. The typed key is therefore no duplicate, and the clash shows only in the name.
        TestSupport::awaitTask(_ui.config->addApiAccount(ApiAccount::create(u"Kanzlei Berger"_s, otherValidKey)));
        // Becomes null when the dialog is destroyed, so the wait below ends in either case and the
        // check after it can tell which one it was.
        const QPointer<QDialog> dialog = openKeyDialog(nullptr, false);
        enter(dialog, validKey);
        QTRY_VERIFY(!dialog || !fieldError(dialog).isEmpty());
        QVERIFY2(dialog, "the dialog closed");
        QCOMPARE(fieldError(dialog), u"Ein Konto mit dem Namen \"Kanzlei Berger\" existiert bereits."_s);
        auto* field = dialog->findChild<QLineEdit*>(u"apiKeyField"_s);
        // The key stays in the field, so the user can try again without typing it once more.
        QCOMPARE(field->text(), validKey);
        QVERIFY(field->isEnabled());
        QCOMPARE(QApplication::activeModalWidget(), dialog);
        // The name is known only from the service's answer, so one request is needed before the
        // refusal.
        QCOMPARE(validationRequests(), 1);
        QCOMPARE(_ui.storedAccounts(), QStringList{u"Kanzlei Berger="_s + otherValidKey});
    }

    // A change that cannot be stored (here: a store in a folder nobody can write) is shown in the error
    // dialog with the store's path and the reason; the store stays as it was.
    void failedStoreChangesAreShown_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("add") << u"add"_s;
        QTest::newRow("new key") << u"new key"_s;
        QTest::newRow("remove") << u"remove"_s;
    }
    void failedStoreChangesAreShown()
    {
        QFETCH(QString, change);
        const QString folder = _ui.profile.filePath(u"nur-lesen"_s);
        // Four pages make 16 KiB, room for the one account stored before the folder is locked.
        TestSupport::TmpfsMount mount(folder, 4);
        SKIP_UNLESS_MOUNTED(mount);
        const QString store = folder % u"/brevimo.ini"_s;
        // Opens the same store anew, once for the dialogs and once for the final check. The key
        // file lies in the profile, outside the mount, and is not affected when that becomes
        // read-only.
        const auto storeAt = [&] {
            return std::make_unique<Config>(store,
                                            std::make_shared<SodiumSecretProtection>(_ui.profile.filePath(u"key"_s)),
                                            std::make_shared<NoLegacyKeySource>());
        };
        // Replaced before a dialog is opened, since the context takes its pointer at that moment.
        _ui.config = storeAt();
        TestSupport::awaitTask(_ui.config->load());
        TestSupport::awaitTask(_ui.config->addApiAccount(ApiAccount::create(u"Kanzlei Berger"_s, validKey)));
        // Only now, after the account has been written; from here on each change has to fail.
        QVERIFY(mount.makeReadOnly());

        // Removing goes through the accounts dialog and its question. The other two changes use
        // the key dialog, where a null account means adding and the stored account means a new key
        // for it.
        if (change == u"remove")
        {
            QDialog* dialog = openConfigDialog();
            QTest::mouseClick(dialog->findChild<QToolButton*>(u"removeAccountButton"_s), Qt::LeftButton);
            QTRY_VERIFY(TestSupport::topmost(u"confirmationDialog"_s));
            QTest::mouseClick(TestSupport::topmost(u"confirmationDialog"_s)->findChild<QPushButton*>(u"acceptButton"_s),
                              Qt::LeftButton);
        }
        else
        {
            QDialog* dialog = openKeyDialog(change == u"add" ? nullptr : _ui.config->apiAccounts().first(), false);
            // The service accepts this key, so the change gets as far as the store and fails
            // there.
            enter(dialog, otherValidKey);
        }
        QTRY_VERIFY(TestSupport::topmost(u"errorDialog"_s));
        QDialog* error = TestSupport::topmost(u"errorDialog"_s);
        QCOMPARE(error->findChild<QLabel*>(u"errorMessage"_s)->text(),
                 u"Die Konfiguration konnte nicht gespeichert werden."_s);
        QCOMPARE(error->findChild<QLabel*>(u"errorDetails"_s)->text(),
                 u"Exception: Die Einstellungsdatei "_s % store %
                     u" kann nicht geschrieben werden (keine Schreibberechtigung im Ordner "_s % folder % u")."_s);
        // Read from the file by a new object, as the configuration in memory could not show what
        // is on the disk.
        auto stored = storeAt();
        TestSupport::awaitTask(stored->load());
        QCOMPARE(stored->apiAccounts().size(), 1);
        QCOMPARE(stored->apiAccounts().first()->apiKey(), validKey);
    }

    void checkingShowsProgress()
    {
        VezOreSimulator::Fault slow;
        // Only the delay is set, so the answer itself is the normal one. It comes late enough for
        // the checks below to see the dialog while it still waits.
        slow.delayMs = 400;
        _ui.simulator.injectFault("GET", u"validation"_s, slow);
        QDialog* dialog = openKeyDialog(nullptr, false);
        enter(dialog, validKey);
        auto* actions = dialog->findChild<QStackedWidget*>(u"apiAccountActions"_s);
        // The actions are a stack of pages; the second one is shown during the check.
        QCOMPARE(actions->currentIndex(), 1);
        QVERIFY(!dialog->findChild<QLineEdit*>(u"apiKeyField"_s)->isEnabled());
        QTRY_VERIFY(closed());
    }

    // The details are only the beginning of the expected text, because more follows the name of
    // the exception.
    void failedCheck_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("details");
        QTest::newRow("service error") << 500 << QByteArray() << u"VezOreException"_s;
        QTest::newRow("account inactive")
            << 401 << QByteArray(R"({"code":812,"title":"Inactive"})") << u"VezOreAuthException"_s;
        // No status: the service's address is refused before any request.
        QTest::newRow("service address refused") << 0 << QByteArray() << u"Exception: Die Adresse des Faxdienstes"_s;
    }
    void failedCheck()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, details);
        VezOreSimulator::Fault fault;
        fault.status = status;
        if (!body.isEmpty())
            fault.body = body;
        // A status of 0 selects the row without a fault. The changed address lasts only for this
        // row, as init() points the clients back at the simulator.
        if (status)
            _ui.simulator.injectFault("GET", u"validation"_s, fault);
        else
            qputenv("BREVIMO_API_URL", "http://vezore.example.org/v3.0/rest");
        QDialog* dialog = openKeyDialog(nullptr, false);
        enter(dialog, validKey);
        QTRY_VERIFY(TestSupport::topmost(u"errorDialog"_s));
        auto* error = TestSupport::topmost(u"errorDialog"_s);
        QCOMPARE(error->findChild<QLabel*>(u"errorMessage"_s)->text(),
                 u"Fehler beim prüfen des Schlüssels.\nBitte prüfen Sie Ihre Internetverbindung."_s);
        QVERIFY2(error->findChild<QLabel*>(u"errorDetails"_s)->text().startsWith(details),
                 qPrintable(error->findChild<QLabel*>(u"errorDetails"_s)->text()));
        // The error dialog is still open at this point: the key dialog's caller goes on without
        // waiting for it to be dismissed.
        QTRY_VERIFY(closed());
        QVERIFY(_ui.config->apiAccounts().isEmpty());
        error->done(QDialog::Accepted);
    }

    void defaultFormKeepsTheName()
    {
        // An imported default account without a key.
        TestSupport::awaitTask(_ui.config->addApiAccount(ApiAccount::create(u"Standardkonto"_s, QString())));
        const ApiAccountPtr standard = _ui.config->apiAccounts().first();
        QDialog* dialog = openKeyDialog(standard, true);
        enter(dialog, validKey);
        QTRY_VERIFY(closed());
        QCOMPARE(standard->name(), u"Standardkonto"_s);
        // Checked on the object from the configuration: the key is put into the existing account
        // and no second one is added, as the store shows next.
        QCOMPARE(standard->apiKey(), validKey);
        QTRY_COMPARE(_ui.storedAccounts(), QStringList{u"Standardkonto="_s + validKey});
        QVERIFY(!_ui.overview.showIntroduction());
    }

    // The two paths differ only in "-12", which decides whether the document counts as a print job
    // with a title. Only that one suppresses the introduction.
    void introductionForFirstKey_data()
    {
        QTest::addColumn<std::optional<QString>>("input");
        QTest::addColumn<bool>("introduction");
        QTest::newRow("no print job") << std::optional<QString>() << true;
        QTest::newRow("file without a title") << std::optional(u"C:\\Spool\\Rechnung.pdf"_s) << true;
        QTest::newRow("print job with a title") << std::optional(u"C:\\Spool\\Rechnung-12.pdf"_s) << false;
    }
    void introductionForFirstKey()
    {
        QFETCH(std::optional<QString>, input);
        QFETCH(bool, introduction);
        // Has to be in place before the dialog opens, because the context lends a pointer to it.
        _ui.input = std::make_unique<InputFileProvider>(input);
        // No account together with the default flag is the form for the first account; the flag is
        // what makes the introduction possible.
        QDialog* dialog = openKeyDialog(nullptr, true);
        enter(dialog, validKey);
        QTRY_VERIFY(closed());
        QCOMPARE(_ui.overview.showIntroduction(), introduction);
        QTRY_COMPARE(_ui.storedAccounts(), QStringList{u"Kanzlei Berger="_s + validKey});
    }

    void accountsList()
    {
        TestSupport::awaitTask(_ui.config->addApiAccount(ApiAccount::create(u"Kanzlei Berger"_s, validKey)));
        TestSupport::awaitTask(_ui.config->addApiAccount(ApiAccount::create(u"Ohne Schlüssel"_s, QString())));
        // A key protected elsewhere (another user or machine) cannot be read here.
        {
            // QSettings writes its changes at the latest when it is destroyed, so the block makes
            // sure that the file is complete before it is read again.
            QSettings settings(_ui.settingsPath(), QSettings::IniFormat);
            settings.setValue(u"accounts"_s, settings.value(u"accounts"_s).toStringList()
                                                 << uR"({"name":"Fremd","apiKey":"enc:sbox:***"})"_s);
        }
        // The earlier configuration knows only the two accounts it added; a new one reads all
        // three from the file.
        _ui.config = _ui.freshConfig();
        TestSupport::awaitTask(_ui.config->load());
        QDialog* dialog = openConfigDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->findChild<QLabel*>(u"configTitle"_s)->text(), u"Brevimo-Konten"_s);
        QCOMPARE(dialog->findChild<QWidget*>(u"accountsBox"_s)->height(), 240);
        // The card takes nine tenths of the window's width: 850 gives 765.
        QCOMPARE(dialog->findChild<QWidget*>(u"overlayCard"_s)->width(), qRound(850 * 0.9));
        const auto names = dialog->findChildren<QLabel*>(u"accountName"_s);
        const auto keys = dialog->findChildren<QLabel*>(u"accountKey"_s);
        QCOMPARE(names.size(), 3);
        QCOMPARE(names[0]->text(), u"Kanzlei Berger"_s);
        // Only the last four characters of a key are shown.
        QCOMPARE(keys[0]->text(), QString(28, QChar(0x2022)) + validKey.right(4));
        QCOMPARE(keys[1]->text(), u"Kein Schlüssel angegeben"_s);
        QCOMPARE(keys[2]->text(), u"Schlüssel nicht lesbar"_s);
        QVERIFY(!keys[2]->toolTip().isEmpty());
        // Goes through all labels of the dialog, so the start of the key must not appear in a
        // title or a hint either.
        for (QLabel* label : dialog->findChildren<QLabel*>())
            QVERIFY(!label->text().contains(validKey.left(8)));

        // A new account shows up at once, at the end.
        QTest::mouseClick(dialog->findChild<QPushButton*>(u"addAccountButton"_s), Qt::LeftButton);
        QTRY_VERIFY(TestSupport::topmost(u"apiAccountDialog"_s));
        enter(TestSupport::topmost(u"apiAccountDialog"_s), otherValidKey);
        // The labels are searched again on each try, since `names` holds only those that existed
        // before the account was added.
        QTRY_COMPARE(dialog->findChildren<QLabel*>(u"accountName"_s).size(), 4);
        QCOMPARE(dialog->findChildren<QLabel*>(u"accountName"_s).last()->text(), u"Zweitkonto"_s);
        QCOMPARE(QApplication::activeModalWidget(), dialog);

        // A click beside the accounts dialog closes it.
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(3, 3));
        QTRY_VERIFY(closed());
    }

    // The answer is the object name of the button to click. Two values are special: empty means a
    // click beside the card, and "Return" means the key.
    void removeConfirmation_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("removed");
        QTest::newRow("Abbrechen") << u"rejectButton"_s << false;
        QTest::newRow("click beside") << QString() << false;
        QTest::newRow("Bestätigen") << u"acceptButton"_s << true;
        // The question starts on "Abbrechen": Return right away keeps the account.
        QTest::newRow("Return on the button it starts on") << u"Return"_s << false;
    }
    void removeConfirmation()
    {
        QFETCH(QString, answer);
        QFETCH(bool, removed);
        TestSupport::awaitTask(_ui.config->addApiAccount(ApiAccount::create(u"Kanzlei Berger"_s, validKey)));
        TestSupport::awaitTask(_ui.config->addApiAccount(ApiAccount::create(u"Zweitkonto"_s, otherValidKey)));
        QDialog* dialog = openConfigDialog();
        // Takes the second row, so a dialog that always removed the first account would be noticed
        // by the question's text and by the store.
        QTest::mouseClick(dialog->findChildren<QToolButton*>(u"removeAccountButton"_s).at(1), Qt::LeftButton);
        QTRY_VERIFY(TestSupport::topmost(u"confirmationDialog"_s));
        QDialog* confirmation = TestSupport::topmost(u"confirmationDialog"_s);
        QCOMPARE(confirmation->findChild<QLabel*>(u"messageText"_s)->text(),
                 u"Möchten Sie das Brevimo-Konto \"Zweitkonto\" wirklich entfernen?"_s);
        if (answer.isEmpty())
        {
            QTest::mouseClick(confirmation, Qt::LeftButton, {}, QPoint(3, 3));
        }
        else if (answer == u"Return")
        {
            auto* safe = confirmation->findChild<QPushButton*>(u"rejectButton"_s);
            QVERIFY(safe->isDefault());
            // Return goes to the widget with the focus, so the test waits until that is the
            // rejecting button and does not press the key too early.
            QTRY_COMPARE(QApplication::focusWidget(), safe);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        }
        else
        {
            QTest::mouseClick(confirmation->findChild<QPushButton*>(answer), Qt::LeftButton);
        }
        // The question has closed and the accounts dialog is on top again, whatever the answer
        // was.
        QTRY_COMPARE(QApplication::activeModalWidget(), dialog);
        const QStringList remaining =
            removed ? QStringList{u"Kanzlei Berger="_s + validKey}
                    : QStringList{u"Kanzlei Berger="_s + validKey, u"Zweitkonto="_s + otherValidKey};
        QTRY_COMPARE(_ui.storedAccounts(), remaining);
        // The list on screen has to follow the store: one entry after the removal, two when the
        // account was kept.
        QTRY_COMPARE(dialog->findChildren<QLabel*>(u"accountName"_s).size(), remaining.size());
    }

    // An account name is the user's own text: markup in it is shown as it was typed, in the list, in the
    // question before removing and in the key dialog's title.
    void namesAsTyped()
    {
        // Holds tags and an ampersand, which a label that takes its text as markup would not show
        // as typed.
        const QString name = u"<b>Kanzlei</b> & <i>Partner</i>"_s;
        TestSupport::awaitTask(_ui.config->addApiAccount(ApiAccount::create(name, validKey)));
        QDialog* dialog = openConfigDialog();
        auto* shown = dialog->findChild<QLabel*>(u"accountName"_s);
        QCOMPARE(shown->text(), name);
        // text() gives back the raw string even when the label would draw it as rich text, so the
        // format is checked as well.
        QCOMPARE(shown->textFormat(), Qt::PlainText);
        QCOMPARE(TestSupport::labelsWithGuessedFormat(dialog), QStringList());

        QTest::mouseClick(dialog->findChild<QToolButton*>(u"removeAccountButton"_s), Qt::LeftButton);
        QTRY_VERIFY(TestSupport::topmost(u"confirmationDialog"_s));
        auto* question = TestSupport::topmost(u"confirmationDialog"_s)->findChild<QLabel*>(u"messageText"_s);
        QCOMPARE(question->text(), u"Möchten Sie das Brevimo-Konto \""_s % name % u"\" wirklich entfernen?"_s);
        QCOMPARE(question->textFormat(), Qt::PlainText);
        TestSupport::topmost(u"confirmationDialog"_s)->reject();
        QTRY_COMPARE(QApplication::activeModalWidget(), dialog);
        // Ended before the key dialog is opened, so closed() can confirm that no earlier dialog is
        // still waiting.
        dialog->reject();
        QTRY_VERIFY(closed());

        // Stays open at the end of the test; cleanup() closes it.
        QDialog* keyDialog = openKeyDialog(_ui.config->apiAccounts().first(), false);
        QCOMPARE(keyDialog->findChild<QLabel*>(u"apiAccountTitle"_s)->text(), u'"' % name % u"\" bearbeiten"_s);
        QCOMPARE(TestSupport::labelsWithGuessedFormat(keyDialog), QStringList());
    }
};

// Creates the application object and runs the test slots. The class with Q_OBJECT is defined in a
// source file, so moc's code for it has to be included after it.
QTEST_MAIN(TestAccountDialogs)
#include "tst_account_dialogs.moc"
