/*
 * Checks the job creation screen from the outside: a test stores accounts, opens either the bare
 * tab or the whole main screen, and works the widgets it finds by object name. The outcome is read
 * from the request bodies the simulator received, the send journal, the shared draft and the input
 * provider. Accounts are configured before the screen opens, and one clock is shared by the tab
 * and the sender, so that send times can be compared exactly. The simulator's accounts and the
 * sample document are set up once for the whole run; tests therefore compare job counts with an
 * earlier count and damage only copies of the document.
 */
#include "label_formats.h"
#include "providers/config.h"
#include "providers/input_file_provider.h"
#include "screens/main_screen.h"
#include "sending/job_submission.h"
#include "sending/send_journal.h"
#include "task_helpers.h"
#include "test_pdfs.h"
#include "ui/overview_values.h"
#include "ui_fixture.h"
#include "ui_helpers.h"
#include "utils/clock.h"
#include "widgets/creation/create_job_tab.h"
#include "widgets/creation/job_documents_panel.h"
#include "widgets/creation/recipients_form.h"
#include "widgets/kit/overlay_dialog.h"
#include "widgets/monitoring/job_list_view.h"
#include "widgets/monitoring/job_overview_tab.h"
#include "widgets/preview/preview_document.h"
#include "widgets/preview/small_preview.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimeEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
const QString firstKey = u"K4nzl31K3y000000000000000000000a"_s;
const QString secondKey = u"Zw31tK3y000000000000000000000000"_s;
// This key is not registered with the simulator in initTestCase(), so a submission with it is
// refused. The other two keys belong to accounts the simulator knows.
const QString unknownKey = u"Unb3k4nnt00000000000000000000000"_s;

// A fixed "now" late in the evening, so that the last day of the send window is a date change away.
const QDateTime fixedNow(QDate(2027, 3, 5), QTime(23, 30, 12), Qt::LocalTime);

FaxJobRecipient recipient(const QString& number, const QString& name = QString())
{
    FaxJobRecipient entry;
    entry.faxNumber = number;
    if (!name.isEmpty())
        entry.name = name;
    return entry;
}

// Picks an entry the way the drop-down's list does.
void choose(QComboBox* field, const QString& text)
{
    // findText() returns -1 when the entry is missing. The check then leaves only this helper: the
    // test is marked as failed, but its caller goes on.
    const int index = field->findText(text);
    QVERIFY2(index >= 0, qPrintable(text));
    // Setting the index in code does not emit activated(), which a combo box sends only for a
    // choice by the user. It is emitted by hand, after the index is set, so that a handler sees
    // the new entry as the current one.
    field->setCurrentIndex(index);
    Q_EMIT field->activated(index);
}

QStringList entries(const QComboBox* field)
{
    QStringList texts;
    for (int i = 0; i < field->count(); ++i)
        texts << field->itemText(i);
    return texts;
}

// Both pickers name their button box "pickerButtons", so this works for the date and the time
// picker. The click is handled before the call returns, but what follows from it, such as the
// second picker, may need the event loop; callers wait for that.
void press(QDialog* dialog, QDialogButtonBox::StandardButton which)
{
    dialog->findChild<QDialogButtonBox*>(u"pickerButtons"_s)->button(which)->click();
}
} // namespace

// The job creation tab over the service simulator: job data, pickers and submission, with the account
// store in a temporary folder and a fixed clock.
class TestCreateJobTab : public QObject
{
    Q_OBJECT

private:
    TestSupport::UiFixture _ui;
    // Shared with the tab and the sender, so that a set() in the middle of a test moves the time
    // for both. init() makes a new one, and a changed time does not reach the next test.
    std::shared_ptr<FixedClock> _clock;
    // Owns what is on screen: the tab itself after openTab(), or the window around it. The
    // CreateJobTab pointers in the tests are not owners and are invalid once this is reset or the
    // tab has closed.
    std::unique_ptr<QWidget> _screen;
    // The tests' own copy of the sample, made once in initTestCase(). init() checks that it still
    // exists, so a test that deletes or changes its document has to work on another copy.
    QString _pdf;

    // Writes the accounts to the store and then loads them from there, waiting for the load to
    // end. It is called before a screen is opened, so the screen finds the accounts when it is
    // built.
    void configure(const QList<ApiAccountPtr>& accounts)
    {
        _ui.storeAccounts(accounts);
        TestSupport::awaitTask(_ui.config->load());
    }

    CreateJobTab* openTab() { return openTab(_pdf); }
    CreateJobTab* openTab(const QString& document)
    {
        // The input provider is replaced before context() is called, so that the tab's context and
        // the document passed to it name the same file.
        _ui.input = std::make_unique<InputFileProvider>(document);
        auto* tab = new CreateJobTab(_ui.context(), document);
        tab->setClock(_clock);
        // The sender gets the same clock as the tab; otherwise the journal's submission time would
        // come from another clock than the one the test compares it with.
        _ui.sender->setClock(_clock);
        _screen.reset(tab);
        _screen->resize(900, 640);
        _screen->show();
        return tab;
    }

    // The main screen with the input document; the tab appears once the document has been accepted.
    CreateJobTab* openMainScreen()
    {
        _ui.input = std::make_unique<InputFileProvider>(_pdf);
        _screen = std::make_unique<MainScreen>(_ui.context());
        _screen->resize(900, 640);
        _screen->show();
        CreateJobTab* tab = nullptr;
        // QTRY_VERIFY leaves the function with a plain return when it fails, which does not
        // compile in one that returns a pointer. The lambda takes that return; after a timeout the
        // tab is still null, which is why callers verify the result.
        [&] { QTRY_VERIFY((tab = _screen->findChild<CreateJobTab*>())); }();
        if (tab)
            tab->setClock(_clock);
        _ui.sender->setClock(_clock);
        return tab;
    }

    // Returns null when no child has this name and type. Without a template argument any widget
    // matches, which is enough for visibility, focus and size.
    template <typename T = QWidget>
    static T* part(QWidget* tab, const QString& name)
    {
        return tab->findChild<T*>(name);
    }

    // Opens the pickers from the send time field.
    static QDialog* openDatePicker(CreateJobTab* tab)
    {
        // The dialog is looked up right after the choice, without waiting, so the picker has to
        // open while activated() is being handled. Callers check the result for null.
        choose(part<QComboBox>(tab, u"deliveryField"_s), u"Versandzeit wählen"_s);
        return TestSupport::topmost(u"datePickerDialog"_s);
    }

    // Goes through both pickers as a user would: date, OK, time, OK. A failed check in here ends
    // only this helper, not the test that called it.
    static void pickTime(CreateJobTab* tab, QDate date, QTime time)
    {
        QDialog* dates = openDatePicker(tab);
        QVERIFY(dates);
        dates->findChild<QCalendarWidget*>(u"datePicker"_s)->setSelectedDate(date);
        press(dates, QDialogButtonBox::Ok);
        QDialog* times = nullptr;
        // The time picker follows the date picker through the event loop, so it is waited for.
        // Asking for the topmost dialog by name also keeps the date picker from being mistaken for
        // it.
        QTRY_VERIFY((times = TestSupport::topmost(u"timePickerDialog"_s)));
        times->findChild<QTimeEdit*>(u"timePicker"_s)->setTime(time);
        press(times, QDialogButtonBox::Ok);
        // While a picker is open the option is "select". It becomes "selected" only after the time
        // was accepted, so returning earlier would let the test read a send time that is not set
        // yet.
        QTRY_COMPARE(tab->deliveryOption(), CreateJobTab::DeliveryOption::selected);
    }

    // The pickers are the program's own dialogs: a card over the dimmed window, without a frame and
    // buttons of the window system, and named by their buttons.
    static void verifyOverWindow(QDialog* picker, QWidget* tab)
    {
        QVERIFY(qobject_cast<OverlayDialog*>(picker));
        QVERIFY(picker->windowFlags().testFlag(Qt::FramelessWindowHint));
        // The picker covers the whole window, not just the tab. The window's corner is mapped to
        // screen coordinates because the picker is a window of its own, whose geometry is given in
        // those.
        QTRY_COMPARE(picker->geometry(), QRect(tab->window()->mapToGlobal(QPoint(0, 0)), tab->window()->size()));
        for (QAbstractButton* button : picker->findChild<QDialogButtonBox*>(u"pickerButtons"_s)->buttons())
            QCOMPARE(button->accessibleName(), button->text());
    }

    QJsonObject lastJobBody() const
    {
        // Searches from the newest request backwards, so requests the screen makes after the
        // submission, such as loading the overview, do not hide the job. Without a job request the
        // result is an empty object, and the comparisons on its fields fail.
        for (qsizetype i = _ui.simulator.requests().size() - 1; i >= 0; --i)
        {
            const auto request = _ui.simulator.requests().at(i);
            if (request.method == "POST" && request.path.endsWith("/jobs"))
                return QJsonDocument::fromJson(request.body).object();
        }
        return {};
    }

    // Returns an empty text while no error dialog is open, so that QTRY_COMPARE can poll it until
    // the dialog appears.
    static QString errorMessage()
    {
        auto* dialog = TestSupport::topmost(u"errorDialog"_s);
        return dialog ? dialog->findChild<QLabel*>(u"errorMessage"_s)->text() : QString();
    }

    // The result is empty both without a dialog and for a dialog without details. Tests therefore
    // compare the message first, which proves that the dialog is there.
    static QString errorDetails()
    {
        auto* dialog = TestSupport::topmost(u"errorDialog"_s);
        auto* details = dialog ? dialog->findChild<QLabel*>(u"errorDetails"_s) : nullptr;
        return details ? details->text() : QString();
    }

    // Counts the requests, not the jobs made from them: a refused or interrupted submission counts
    // as well. The tests compare with 0 and 1, also in each row of a table, so the simulator's
    // request list has to start empty for every run.
    int jobPosts() const
    {
        int count = 0;
        for (const auto& request : _ui.simulator.requests())
            count += request.method == "POST" && request.path.endsWith("/jobs") ? 1 : 0;
        return count;
    }

    // Keeps the order of the request body, so a comparison with a list also checks the order in
    // which the recipients were entered.
    static QStringList recipientNumbers(const QJsonObject& body)
    {
        QStringList numbers;
        for (const QJsonValue& recipient : body[u"recipients"_s].toArray())
            numbers << recipient[u"faxNumber"_s].toString();
        return numbers;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_ui.start());
        // The two accounts stay registered for the whole run. Tests that look for a new job take
        // the count of the account's jobs first and expect one more.
        _ui.simulator.addAccount(firstKey, u"Kanzlei Berger"_s);
        _ui.simulator.addAccount(secondKey, u"Zweitkonto"_s);
        TestSupport::UiFixture::showWindow(_ui.window);
        // The printer side names its files "{title}-{number}.pdf".
        _pdf = _ui.profile.filePath(u"Rundschreiben-42.pdf"_s);
        // QFile::copy() does not overwrite: it fails when the target exists. The profile folder
        // must not contain the file yet.
        QVERIFY(QFile::copy(QStringLiteral(BREVIMO_SAMPLE_PDF), _pdf));
    }

    // Runs before every row of every table, not just once per test function, so each row starts
    // with a reset fixture and the clock back at 23:30:12.
    void init()
    {
        _ui.reset();
        _clock = std::make_shared<FixedClock>(fixedNow);
        QVERIFY(QFile::exists(_pdf));
    }

    void cleanup()
    {
        // The order matters. Open dialogs are closed first, so that nothing waits for an answer;
        // then all running work has to end while its screen still exists; only then are the
        // collected failures complete and can be compared with none. The short wait at the end
        // lets the event loop handle deletions left over from destroying the screen.
        TestSupport::closeDialogs();
        QVERIFY(_ui.waitUntilAllEnded());
        QCOMPARE(_ui.failures(), QStringList());
        _screen.reset();
        QTest::qWait(20);
    }

    void display_data()
    {
        QTest::addColumn<QStringList>("accounts");
        QTest::addColumn<bool>("formShown");
        QTest::addColumn<bool>("accountFieldShown");
        QTest::newRow("no account") << QStringList() << false << false;
        QTest::newRow("one account") << QStringList{u"Kanzlei Berger"_s} << true << false;
        // The second name contains markup on purpose: the drop-down has to list it character for
        // character, as the comparison of the entries below shows.
        QTest::newRow("two accounts") << QStringList{u"Kanzlei Berger"_s, u"<b>Zweitkonto</b>"_s} << true << true;
    }
    void display()
    {
        QFETCH(QStringList, accounts);
        QFETCH(bool, formShown);
        QFETCH(bool, accountFieldShown);
        QList<ApiAccountPtr> configured;
        // The key is chosen before the account is appended, so the first name gets firstKey and
        // the one after it secondKey.
        for (const QString& name : accounts)
            configured << ApiAccount::create(name, configured.isEmpty() ? firstKey : secondKey);
        configure(configured);
        CreateJobTab* tab = openTab();

        QLabel* hint = part<QLabel>(tab, u"missingAccountHint"_s);
        QCOMPARE(hint->isVisible(), !formShown);
        QCOMPARE(hint->text(), u"Bitte konfiguieren Sie Ihr Brevimo-Konto unter \"Konfiguration\"!"_s);
        QCOMPARE(part(tab, u"createJobForm"_s)->isVisible(), formShown);
        QCOMPARE(part(tab, u"accountField"_s)->isVisible(), accountFieldShown);
        QCOMPARE(TestSupport::labelsWithGuessedFormat(tab), QStringList());
        // Without an account the form is hidden, and there is no first account to compare with
        // below.
        if (!formShown)
            return;
        QCOMPARE(tab->selectedAccount(), _ui.config->apiAccounts().first());
        QCOMPARE(entries(part<QComboBox>(tab, u"accountField"_s)), accounts);
        QCOMPARE(part<QComboBox>(tab, u"accountField"_s)->currentIndex(), 0);
        QCOMPARE(part<QLabel>(tab, u"jobDataHeading"_s)->text(), u"Auftragsdaten"_s);
        // The suggested title is the file name without the printer's number and the extension:
        // "Rundschreiben-42.pdf" gives "Rundschreiben".
        QCOMPARE(part<QLineEdit>(tab, u"titleField"_s)->text(), u"Rundschreiben"_s);
        QCOMPARE(entries(part<QComboBox>(tab, u"deliveryField"_s)),
                 (QStringList{u"sofort"_s, u"Versandzeit wählen"_s}));
        QCOMPARE(part<QComboBox>(tab, u"deliveryField"_s)->currentText(), u"sofort"_s);
        // The job data and recipients take three fifths of the width, the document the rest.
        const int left = part(tab, u"jobDataForm"_s)->width();
        const int right = part(tab, u"smallPreview"_s)->width();
        // Three fifths to two fifths means left * 2 equals right * 3. Widths of 530 and 350 give
        // 1060 and 1050, a difference of 10, which passes; the limit of 40 leaves room for margins
        // and spacing.
        QVERIFY2(qAbs(left * 2 - right * 3) < 40, qPrintable(u"%1 : %2"_s.arg(left).arg(right)));
    }

    void accountChoiceAndRemoval()
    {
        configure({ApiAccount::create(u"Kanzlei Berger"_s, firstKey), ApiAccount::create(u"Zweitkonto"_s, secondKey)});
        CreateJobTab* tab = openTab();
        auto* field = part<QComboBox>(tab, u"accountField"_s);
        choose(field, u"Zweitkonto"_s);
        const ApiAccountPtr second = _ui.config->apiAccounts().at(1);
        QCOMPARE(tab->selectedAccount(), second);
        // Choosing an account moves the focus on to the title. The test waits for it, as the focus
        // may change only after the choice has been handled.
        QTRY_VERIFY(part(tab, u"titleField"_s)->hasFocus());

        // Another account under the same name and key is not the one chosen: the first takes over.
        TestSupport::awaitTask(_ui.config->removeApiAccount(second));
        // The new account equals the removed one in name and key but is another object. The
        // selection must go by the account itself, so the tab falls back to the first entry
        // instead of picking the namesake.
        TestSupport::awaitTask(_ui.config->addApiAccount(ApiAccount::create(u"Zweitkonto"_s, secondKey)));
        QCOMPARE(tab->selectedAccount(), _ui.config->apiAccounts().first());
        QCOMPARE(field->currentText(), u"Kanzlei Berger"_s);
        QCOMPARE(entries(field), (QStringList{u"Kanzlei Berger"_s, u"Zweitkonto"_s}));

        // Down to one account: the field goes, the hint comes when none is left.
        TestSupport::awaitTask(_ui.config->removeApiAccount(_ui.config->apiAccounts().at(1)));
        // The field is only hidden, not deleted, when a single account is left, so the pointer
        // taken at the start can still be used here.
        QVERIFY(!field->isVisible());
        TestSupport::awaitTask(_ui.config->removeApiAccount(_ui.config->apiAccounts().first()));
        QVERIFY(part(tab, u"missingAccountHint"_s)->isVisible());
    }

    void keyboardAndNames()
    {
        configure({ApiAccount::create(u"Kanzlei Berger"_s, firstKey), ApiAccount::create(u"Zweitkonto"_s, secondKey)});
        CreateJobTab* tab = openTab();
        auto* title = part<QLineEdit>(tab, u"titleField"_s);
        auto* delivery = part<QComboBox>(tab, u"deliveryField"_s);
        tab->activateWindow();
        // QApplication::focusWidget() is null while no window of the program is active, so every
        // focus check below depends on this wait.
        QVERIFY(QTest::qWaitForWindowActive(tab));
        part(tab, u"accountField"_s)->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), part(tab, u"accountField"_s));
        // The key goes to the widget that really has the focus, so each step also proves that the
        // one before it arrived. The order is account, title, send time, recipient entry.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), title);
        QTest::keyClick(title, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), delivery);
        QTest::keyClick(delivery, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), tab->recipientsForm()->entryField());
        title->setFocus();
        // Return in the title moves on to the send time, as Tab does; it does not submit the job.
        QTest::keyClick(title, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), delivery);

        QCOMPARE(part(tab, u"accountField"_s)->accessibleName(), u"Brevimo-Konto"_s);
        QCOMPARE(title->accessibleName(), u"Titel"_s);
        QCOMPARE(delivery->accessibleName(), u"Versandzeitpunkt"_s);
        auto* submit = part<QPushButton>(tab, u"submitJobButton"_s);
        QCOMPARE(submit->text(), u"Auftrag einplanen"_s);
        QCOMPARE(submit->accessibleName(), u"Auftrag einplanen"_s);

        // The button waits for the first recipient.
        QVERIFY(!submit->isEnabled());
        // Adding a recipient through the form is enough to enable the button; the check follows at
        // once, so the form has to report the change directly and not through the event loop.
        tab->recipientsForm()->addRecipient(recipient(u"+49 30 1234567"_s));
        QVERIFY(submit->isEnabled());
    }

    // A cancelled picker keeps the earlier choice: "sofort" (with the current time), or the picked time.
    void pickerCancelled_data()
    {
        QTest::addColumn<bool>("atDate");
        QTest::addColumn<bool>("pickedBefore");
        QTest::newRow("date picker cancelled after sofort") << true << false;
        QTest::newRow("time picker cancelled after sofort") << false << false;
        QTest::newRow("date picker cancelled after a picked time") << true << true;
        QTest::newRow("time picker cancelled after a picked time") << false << true;
    }
    void pickerCancelled()
    {
        QFETCH(bool, atDate);
        QFETCH(bool, pickedBefore);
        configure({ApiAccount::create(u"Kanzlei Berger"_s, firstKey)});
        CreateJobTab* tab = openTab();
        const QDateTime picked(QDate(2027, 3, 12), QTime(8, 15), Qt::LocalTime);
        if (pickedBefore)
            pickTime(tab, picked.date(), picked.time());
        QDialog* dates = openDatePicker(tab);
        QVERIFY(dates);
        // The option is already "select" while the picker is open, so cancelling has to restore
        // the earlier choice and not merely leave it alone.
        QCOMPARE(tab->deliveryOption(), CreateJobTab::DeliveryOption::select);
        // Moves the clock from 23:30:12 to 23:31:42 while the picker is open. After cancelling,
        // "sofort" has to give this later time; a send time remembered from before the picker
        // would still say 23:30:12.
        _clock->set(fixedNow.addSecs(90));
        if (atDate)
        {
            press(dates, QDialogButtonBox::Cancel);
        }
        else
        {
            // For the second picker the date is accepted first. Cancelling the time then has to
            // drop that date as well, so that no half of the new choice remains.
            press(dates, QDialogButtonBox::Ok);
            QDialog* times = nullptr;
            QTRY_VERIFY((times = TestSupport::topmost(u"timePickerDialog"_s)));
            times->reject();
        }
        auto* field = part<QComboBox>(tab, u"deliveryField"_s);
        if (pickedBefore)
        {
            QTRY_COMPARE(tab->deliveryOption(), CreateJobTab::DeliveryOption::selected);
            QCOMPARE(tab->sendTime(), std::optional(picked));
            QCOMPARE(field->currentText(), u"12.03.2027 08:15"_s);
            // Three entries: "sofort", "Versandzeit wählen" and the time picked before. The
            // cancelled attempt must neither remove the picked entry nor add another one.
            QCOMPARE(field->count(), 3);
            return;
        }
        QTRY_COMPARE(tab->deliveryOption(), CreateJobTab::DeliveryOption::now);
        QCOMPARE(tab->sendTime(), std::optional(fixedNow.addSecs(90)));
        QCOMPARE(field->currentText(), u"sofort"_s);
        // Without an earlier pick there is no third entry, and cancelling must not leave one
        // behind.
        QCOMPARE(field->count(), 2);
    }

    void pickedTime()
    {
        configure({ApiAccount::create(u"Kanzlei Berger"_s, firstKey)});
        CreateJobTab* tab = openTab();
        QDialog* dates = openDatePicker(tab);
        QVERIFY(dates);
        verifyOverWindow(dates, tab);
        auto* calendar = dates->findChild<QCalendarWidget*>(u"datePicker"_s);
        // From today to the date 14 days (1,209,600 seconds) on; the 15th day cannot be chosen.
        QCOMPARE(calendar->minimumDate(), QDate(2027, 3, 5));
        // 5 March plus 14 days is 19 March. The window ends with a whole day here, although the
        // current time is already 23:30.
        QCOMPARE(calendar->maximumDate(), QDate(2027, 3, 19));
        QCOMPARE(calendar->selectedDate(), QDate(2027, 3, 5));
        QCOMPARE(calendar->locale().language(), QLocale::German);
        // One day past the limit is asked for on purpose: the calendar pulls the selection back to
        // its maximum, 19 March, and the rest of the test goes on with that date.
        calendar->setSelectedDate(QDate(2027, 3, 20));
        QCOMPARE(calendar->selectedDate(), QDate(2027, 3, 19));
        press(dates, QDialogButtonBox::Ok);
        QDialog* times = nullptr;
        QTRY_VERIFY((times = TestSupport::topmost(u"timePickerDialog"_s)));
        verifyOverWindow(times, tab);
        auto* clock = times->findChild<QTimeEdit*>(u"timePicker"_s);
        // The picker starts at the current time in whole minutes: the clock says 23:30:12, the
        // field 23:30:00.
        QCOMPARE(clock->time(), QTime(23, 30));
        clock->setTime(QTime(7, 5));
        press(times, QDialogButtonBox::Ok);
        QTRY_COMPARE(tab->deliveryOption(), CreateJobTab::DeliveryOption::selected);
        QCOMPARE(tab->sendTime(), std::optional(QDateTime(QDate(2027, 3, 19), QTime(7, 5), Qt::LocalTime)));
        auto* field = part<QComboBox>(tab, u"deliveryField"_s);
        QCOMPARE(entries(field), (QStringList{u"sofort"_s, u"Versandzeit wählen"_s, u"19.03.2027 07:05"_s}));
        QCOMPARE(field->currentText(), u"19.03.2027 07:05"_s);
        // The window's focus, which the entry takes as soon as the window is active again.
        QTRY_COMPARE(tab->focusWidget(), tab->recipientsForm()->entryField());

        // Opened again, the pickers start at the picked date and time; an earlier time today is accepted.
        dates = openDatePicker(tab);
        QVERIFY(dates);
        QCOMPARE(dates->findChild<QCalendarWidget*>(u"datePicker"_s)->selectedDate(), QDate(2027, 3, 19));
        // Today at 07:05 lies more than sixteen hours before the fixed time of 23:30. The picker
        // does not refuse it, and the entry shows it as picked.
        dates->findChild<QCalendarWidget*>(u"datePicker"_s)->setSelectedDate(QDate(2027, 3, 5));
        press(dates, QDialogButtonBox::Ok);
        QTRY_VERIFY((times = TestSupport::topmost(u"timePickerDialog"_s)));
        QCOMPARE(times->findChild<QTimeEdit*>(u"timePicker"_s)->time(), QTime(7, 5));
        press(times, QDialogButtonBox::Ok);
        QTRY_COMPARE(field->currentText(), u"05.03.2027 07:05"_s);

        // "sofort" drops the picked entry and takes the current time.
        choose(field, u"sofort"_s);
        // The clock has not moved in this test, so the current time is still the fixed one. The
        // picked entry disappears from the list together with the choice.
        QCOMPARE(tab->sendTime(), std::optional(fixedNow));
        QCOMPARE(entries(field), (QStringList{u"sofort"_s, u"Versandzeit wählen"_s}));
    }

    // The pickers stand over the window; when the tab goes away while the window stays, they go with it.
    void pickersGoWithTheTab()
    {
        configure({ApiAccount::create(u"Kanzlei Berger"_s, firstKey)});
        _ui.input = std::make_unique<InputFileProvider>(_pdf);
        // A plain widget serves as the window, so that the tab can be deleted while its window
        // stays. Deleting the tab also removes it from its parent, so the window does not delete
        // it a second time when the screen is reset.
        _screen = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(_screen.get());
        auto* tab = new CreateJobTab(_ui.context(), _pdf);
        tab->setClock(_clock);
        layout->addWidget(tab);
        _screen->resize(900, 640);
        _screen->show();
        QVERIFY(openDatePicker(tab));
        delete tab;
        // An overlay left behind would be modal and block the window, so no modal widget may
        // remain once the event loop has run.
        QTRY_VERIFY(!QApplication::activeModalWidget());
    }

    // Keys that step through the closed send time field open its list; stepping would pass over
    // "Versandzeit wählen" and open the pickers. In the list, that entry is chosen with Down and Return.
    void stepKeysOpenTheList_data()
    {
        // The key is stored as an int and turned back into a Qt::Key where it is used. The rows
        // for a picked time need pickTime() first, which gives the field its third entry.
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("pickedBefore");
        QTest::newRow("Down after sofort") << int(Qt::Key_Down) << false;
        QTest::newRow("Page Down after sofort") << int(Qt::Key_PageDown) << false;
        QTest::newRow("End after sofort") << int(Qt::Key_End) << false;
        QTest::newRow("Up after a picked time") << int(Qt::Key_Up) << true;
        QTest::newRow("Down after a picked time") << int(Qt::Key_Down) << true;
    }
    void stepKeysOpenTheList()
    {
        QFETCH(int, key);
        QFETCH(bool, pickedBefore);
        configure({ApiAccount::create(u"Kanzlei Berger"_s, firstKey)});
        CreateJobTab* tab = openTab();
        if (pickedBefore)
            pickTime(tab, QDate(2027, 3, 12), QTime(8, 15));
        // The text the field has to keep showing after the key: opening the list must not change
        // the choice.
        const QString before = pickedBefore ? u"12.03.2027 08:15"_s : u"sofort"_s;
        auto* field = part<QComboBox>(tab, u"deliveryField"_s);
        tab->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(tab));
        field->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), field);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        // The list has to be open and the picker closed: a key that stepped to the next entry
        // instead would have chosen "Versandzeit wählen" and opened the picker.
        QTRY_VERIFY(field->view()->isVisible());
        QVERIFY(!TestSupport::topmost(u"datePickerDialog"_s));
        QCOMPARE(field->currentText(), before);
        QCOMPARE(tab->deliveryOption(),
                 pickedBefore ? CreateJobTab::DeliveryOption::selected : CreateJobTab::DeliveryOption::now);

        // The list starts on the current entry; "Versandzeit wählen" is the second.
        QTRY_COMPARE(QApplication::focusWidget(), field->view());
        // The target is index 1. From "sofort" at index 0 that is one step down, from the picked
        // time at index 2 one step up.
        if (pickedBefore)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        else
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(TestSupport::topmost(u"datePickerDialog"_s));
        // The test ends with the picker still open; cleanup() closes it before it waits for the
        // work to end.
        QCOMPARE(tab->deliveryOption(), CreateJobTab::DeliveryOption::select);
    }

    // On a small screen (or at a large scaling) the window is smaller than a tab needs: the tab's content
    // scrolls, so that its last row is reached, while the app bar and the tab bar stay where they are. At
    // the window's full size nothing scrolls.
    void smallWindow_data()
    {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QSize>("size");
        QTest::newRow("Versenden, full size") << u"Versenden"_s << QSize(850, 640);
        QTest::newRow("Aufträge, full size") << u"Aufträge"_s << QSize(850, 640);
        // Sizes are in device-independent pixels: 1366 / 1.25 is 1093 and 768 / 1.25 is 614. The
        // row with taskbar and frame takes another 13 and 63 off. For 1024 x 600 the division
        // gives 819 x 480, and its rows use 40 less both ways.
        QTest::newRow("Versenden, 1366 x 768 at 125 %") << u"Versenden"_s << QSize(1093, 614);
        QTest::newRow("Aufträge, 1366 x 768 at 125 %") << u"Aufträge"_s << QSize(1093, 614);
        QTest::newRow("Versenden, 1366 x 768 at 125 %, taskbar and frame") << u"Versenden"_s << QSize(1080, 551);
        QTest::newRow("Versenden, 1024 x 600 at 125 %") << u"Versenden"_s << QSize(779, 440);
        QTest::newRow("Aufträge, 1024 x 600 at 125 %") << u"Aufträge"_s << QSize(779, 440);
        QTest::newRow("Versenden, lower than the form") << u"Versenden"_s << QSize(600, 320);
        QTest::newRow("Versenden, narrower and lower than the form") << u"Versenden"_s << QSize(400, 240);
        QTest::newRow("Aufträge, narrower and lower than the tab") << u"Aufträge"_s << QSize(300, 200);
    }
    void smallWindow()
    {
        QFETCH(QString, tab);
        QFETCH(QSize, size);
        configure({ApiAccount::create(u"Kanzlei Berger"_s, firstKey)});
        CreateJobTab* jobTab = openMainScreen();
        QVERIFY(jobTab);
        auto* tabs = qobject_cast<MainScreen*>(_screen.get())->tabs();
        // The tab is found by its text rather than by a fixed position. When no tab has that text
        // nothing is selected, and the comparison after the loop shows it.
        for (int index = 0; index < tabs->count(); ++index)
            if (tabs->tabText(index) == tab)
                tabs->setCurrentIndex(index);
        QCOMPARE(tabs->tabText(tabs->currentIndex()), tab);
        _screen->resize(size);
        // The size must really be reached: if the window kept a larger minimum size, the rows for
        // small screens would test nothing.
        QTRY_COMPARE(_screen->size(), size);
        // The last thing of the tab: the button that submits, or the job list's lower end.
        QWidget* last = part(jobTab, u"submitJobButton"_s);
        if (tab == u"Aufträge"_s)
        {
            auto* overview = tabs->currentWidget()->findChild<JobOverviewTab*>();
            // The list view does not have to exist as soon as the tab is shown, so it is waited
            // for before its pointer is taken.
            QTRY_VERIFY(overview->listView());
            last = overview->listView();
        }
        QVERIFY(last);
        QScrollArea* area = nullptr;
        // Walks up from the widget, starting with the widget itself, to the nearest QScrollArea.
        // The result stays null when the top of the window is reached without one.
        for (QWidget* widget = last; widget && !area; widget = widget->parentWidget())
            area = qobject_cast<QScrollArea*>(widget);
        QVERIFY(area);
        // At the window's full size the content fits: no scroll bar changes its look.
        if (size == QSize(850, 640))
        {
            // The content has to fill the visible part exactly, and the visible part the whole
            // area, which leaves no room for a scroll bar or a frame.
            QTRY_COMPARE(area->widget()->size(), area->viewport()->size());
            QCOMPARE(area->viewport()->size(), area->size());
            QVERIFY(!area->verticalScrollBar()->isVisible() && !area->horizontalScrollBar()->isVisible());
        }
        // Taken before scrolling and compared again after it: only the content may move, not the
        // tab bar.
        const QPoint tabBar = tabs->tabBar()->mapTo(_screen.get(), QPoint(0, 0));
        // Scrolling to both ends brings the lower right corner of the content into view. Where
        // everything fits the maximum is 0 and nothing moves.
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->maximum());
        // Both rectangles are mapped to the coordinates of the screen widget, because the button
        // and the scroll area have different parents and their own positions cannot be compared.
        const QRect shown(area->viewport()->mapTo(_screen.get(), QPoint(0, 0)), area->viewport()->size());
        QRect lastRect(last->mapTo(_screen.get(), QPoint(0, 0)), last->size());
        // The whole button; of the list, which scrolls itself, its lower edge.
        if (tab == u"Aufträge"_s)
            lastRect.setTop(lastRect.bottom());
        // For the list, the rectangle was reduced to its lowest pixel row: bottom() of a QRect is
        // the last row inside it, so a top set to that value leaves a height of 1. The full width
        // still has to be visible.
        QVERIFY2(shown.contains(lastRect), qPrintable(QDebug::toString(lastRect) + QDebug::toString(shown)));
        // The visible part itself has to lie within the window; otherwise the button could be
        // inside the scroll area and still be cut off by the window's edge.
        QVERIFY(_screen->rect().contains(shown));
        QCOMPARE(tabs->tabBar()->mapTo(_screen.get(), QPoint(0, 0)), tabBar);
        QVERIFY(tabs->tabBar()->isVisible());
    }

    void submission_data()
    {
        // The delivery column selects the steps: an empty text leaves the field untouched, "pick"
        // goes through the pickers, and anything else chooses "sofort" and then moves the clock.
        // The expected time is written as it stands in the request, with milliseconds and without
        // a zone.
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("delivery");
        QTest::addColumn<QString>("timeToSend");
        QTest::newRow("sofort never chosen") << u"Rundschreiben"_s << QString() << u"2027-03-05T23:30:12.000"_s;
        QTest::newRow("picked time, empty title") << QString() << u"pick"_s << u"2027-03-12T08:15:00.000"_s;
        // "sofort" is the time of sending, not the time the option was chosen.
        QTest::newRow("sofort chosen an hour before sending")
            << u"Quartalsbericht"_s << u"sofort, then an hour"_s << u"2027-03-06T00:30:12.000"_s;
    }
    void submission()
    {
        QFETCH(QString, title);
        QFETCH(QString, delivery);
        QFETCH(QString, timeToSend);
        configure({ApiAccount::create(u"Kanzlei Berger"_s, firstKey), ApiAccount::create(u"Zweitkonto"_s, secondKey)});
        CreateJobTab* tab = openMainScreen();
        QVERIFY(tab);
        choose(part<QComboBox>(tab, u"accountField"_s), u"Zweitkonto"_s);
        const ApiAccountPtr used = _ui.config->apiAccounts().at(1);
        part<QLineEdit>(tab, u"titleField"_s)->setText(title);
        if (delivery == u"pick"_s)
        {
            pickTime(tab, QDate(2027, 3, 12), QTime(8, 15));
        }
        else if (!delivery.isEmpty())
        {
            choose(part<QComboBox>(tab, u"deliveryField"_s), u"sofort"_s);
            // Moves the time by an hour after the choice: 23:30:12 on 5 March becomes 00:30:12 on
            // 6 March. A time fixed when the option was chosen would show the wrong hour and the
            // wrong day.
            _clock->set(fixedNow.addSecs(3600));
        }
        tab->recipientsForm()->addRecipient(recipient(u"+49 30 1234567"_s));
        tab->recipientsForm()->addRecipient(recipient(u"0221 998877"_s, u"Meyer, Anna"_s));

        // Earlier tests may have left jobs under this account, so the check at the end is for one
        // more and not for exactly one.
        const qsizetype jobsBefore = _ui.simulator.jobIds(secondKey).size();
        ApiAccountPtr pending;
        // Keeps the last account that was announced, so that a later change back to none does not
        // wipe it. With the tab as context the connection ends when the tab is deleted, and the
        // lambda is not called after its local variables are gone.
        connect(&_ui.overview, &OverviewValues::changed, tab, [&] {
            if (_ui.overview.pendingOverviewAccount())
                pending = _ui.overview.pendingOverviewAccount();
        });
        // The answer is held back a moment, to see the tab at work.
        _ui.simulator.injectFault("POST", u"/v3.0/rest/jobs"_s, {.delayMs = 300});
        QTest::mouseClick(part(tab, u"submitJobButton"_s), Qt::LeftButton);
        QDialog* loading = nullptr;
        QTRY_VERIFY((loading = TestSupport::topmost(u"loadingDialog"_s)));
        QCOMPARE(loading->findChild<QLabel*>(u"loadingText"_s)->text(), u"Auftrag wird eingeplant"_s);
        // While the job is on its way the entries are locked, so that what the user sees cannot
        // differ from what is being sent.
        QVERIFY(!part(tab, u"titleField"_s)->isEnabled());

        auto* tabs = _screen->findChild<QTabWidget*>(u"mainTabs"_s);
        // The creation tab is removed after the submission and "Aufträge" is what remains. From
        // here on the tab pointer must not be used, as the tab is deleted.
        QTRY_COMPARE(tabs->count(), 1);
        QCOMPARE(tabs->tabText(0), u"Aufträge"_s);
        QTRY_VERIFY(!_screen->findChild<CreateJobTab*>());
        QVERIFY(!TestSupport::topmost(u"loadingDialog"_s));
        // The input document is let go once the job is accepted; otherwise it would be offered for
        // sending again.
        QCOMPARE(_ui.input->inputFile(), std::nullopt);
        QCOMPARE(pending, used);
        QVERIFY(_ui.overview.showJobCreated());

        const QJsonObject body = lastJobBody();
        const QJsonObject options = body[u"options"_s].toObject();
        QCOMPARE(options[u"timeToSend"_s].toString(), timeToSend);
        // The title goes out exactly as it stands in the field, so an empty one is sent as empty
        // and not replaced by the suggestion from the file name.
        QCOMPARE(options[u"title"_s].toString(), title);
        const QJsonArray recipients = body[u"recipients"_s].toArray();
        QCOMPARE(recipients.size(), 2);
        QCOMPARE(recipients[0][u"faxNumber"_s].toString(), u"+49 30 1234567"_s);
        QCOMPARE(recipients[1][u"faxNumber"_s].toString(), u"0221 998877"_s);
        QCOMPARE(recipients[1][u"name"_s].toString(), u"Meyer, Anna"_s);
        // The decoded content must equal the file byte for byte. If the file cannot be read, the
        // lambda returns an empty array and the comparison fails.
        QCOMPARE(QByteArray::fromBase64(body[u"templates"_s][0][u"content"_s].toString().toLatin1()), [this] {
            QFile file(_pdf);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }());
        QCOMPARE(_ui.simulator.jobIds(secondKey).size(), jobsBefore + 1);
        // Nothing of the sent job is kept for a later tab.
        QVERIFY(!_ui.draft.hasUnsentRecipients());

        // The job is in the send journal beside the account store, with what went out.
        const QString id = _ui.simulator.jobIds(secondKey).last();
        // The test opens the journal a second time through its path, so it sees what was really
        // written and not what the program holds in memory. The entry may come a moment after the
        // tab has closed, hence the wait.
        const SendJournal journal(SendJournal::pathBeside(_ui.settingsPath()));
        std::optional<JournalEntry> entry;
        QTRY_VERIFY((entry = journal.find(id)));
        QCOMPARE(entry->accountName, u"Zweitkonto"_s);
        // The journal keeps the submission time in UTC, while the fixed clock is set in local
        // time.
        QCOMPARE(entry->submittedAt, _clock->now().toUTC());
        QCOMPARE(entry->job.title, title);
        // The text has no zone and is read as local time, the same way the picked time was built.
        QCOMPARE(entry->job.sendTime, QDateTime::fromString(timeToSend, Qt::ISODateWithMs));
        QCOMPARE(entry->job.recipients, (QList<SubmittedJob::Recipient>{{u"+49 30 1234567"_s, QString()},
                                                                        {u"0221 998877"_s, u"Meyer, Anna"_s}}));
        QCOMPARE(entry->job.documents.size(), 1);
        const SubmittedJob::Document& document = entry->job.documents.first();
        QCOMPARE(document.name, u"Rundschreiben-42.pdf"_s);
        QCOMPARE(document.size, QFileInfo(_pdf).size());
        // The page count is optional, and two missing values would compare as equal. The check on
        // the next line makes sure that the pages were really counted.
        QCOMPARE(document.pageCount, JobSubmission::countPages(_pdf));
        QVERIFY(document.pageCount);
        QFile sent(_pdf);
        QVERIFY(sent.open(QIODevice::ReadOnly));
        // The journal's hash covers the file's bytes, so it can be checked against a hash taken
        // here from the same file.
        QCOMPARE(document.sha256, QCryptographicHash::hash(sent.readAll(), QCryptographicHash::Sha256));
    }

    // Several documents and a cover page, by mouse and keyboard: a document added through the file
    // dialog, one refused with its reason (nothing lost), moved with Alt+Up and removed with Del; the
    // cover's fields shown when it is ticked, the preview with the cover and every document; the cost
    // centre from the account, changed for the job. The job goes out with all of it in order.
    void severalDocumentsWithCover()
    {
        const ApiAccountPtr account = ApiAccount::create(u"Kanzlei Berger"_s, firstKey);
        // The sender data set here comes back at the end of the test as faxHeaderFrom and
        // stationID in the job's options. "K-100" is only the suggestion for the cost centre and
        // is overwritten further down.
        account->setSender({u"Kanzlei Berger & Partner"_s, u"030 1234567"_s, std::nullopt, u"K-100"_s, QString()});
        configure({account});
        CreateJobTab* tab = openMainScreen();
        QVERIFY(tab);
        auto* list = part<QListWidget>(tab, u"documentList"_s);
        auto* total = part<QLabel>(tab, u"documentsTotal"_s);
        // Counted with the same function the submission uses, so the test does not depend on how
        // many pages the sample has.
        const int samplePages = *JobSubmission::countPages(_pdf);
        QTRY_COMPARE(total->text(), u"1 Dokument, %1 Seiten"_s.arg(samplePages));
        QCOMPARE(part<QLineEdit>(tab, u"costCenterField"_s)->text(), u"K-100"_s);

        const QString annex = _ui.profile.filePath(u"Anlage.pdf"_s);
        const QString second = _ui.profile.filePath(u"Zweite Anlage.pdf"_s);
        const QString broken = _ui.profile.filePath(u"kaputt.pdf"_s);
        for (const QString& copy : {annex, second})
        {
            // A leftover has to go first, because QFile::copy() does not replace an existing file.
            QFile::remove(copy);
            QVERIFY(QFile::copy(_pdf, copy));
        }
        QVERIFY(TestPdfs::writeFile(broken, "Sehr geehrte Damen und Herren"));
        // The refused file comes between two good ones, so the third step also shows that a
        // refusal does not stop later additions.
        for (const QString& chosen : {annex, broken, second})
        {
            // The answer the file dialog will give; it has to be set before the click that asks
            // for it.
            _ui.openAnswer = chosen;
            QTest::mouseClick(part(tab, u"addDocument"_s), Qt::LeftButton);
            if (chosen == broken)
            {
                QTRY_COMPARE(errorMessage(), u"Das Dokument „kaputt.pdf“ kann nicht hinzugefügt werden."_s);
                QCOMPARE(errorDetails(), u"keine PDF-Datei"_s);
                TestSupport::closeDialogs();
            }
            else
                QTRY_COMPARE(list->count(), chosen == annex ? 2 : 3);
        }
        // The printed document and two copies of it, so three times the sample's pages. The
        // refused file adds neither a document nor pages.
        QCOMPARE(total->text(), u"3 Dokumente, %1 Seiten"_s.arg(3 * samplePages));
        // A row reads name, dash, further details. section() with start and end 0 keeps what comes
        // before the first dash, that is the file name.
        const auto names = [list] {
            QStringList shown;
            for (int row = 0; row < list->count(); ++row)
                shown << list->item(row)->text().section(u" – "_s, 0, 0);
            return shown;
        };
        list->setFocus();
        // Row 2 is "Zweite Anlage.pdf", added last. One step up puts it before "Anlage.pdf".
        list->setCurrentRow(2);
        QTest::keyClick(list, Qt::Key_Up, Qt::AltModifier);
        QCOMPARE(names(), (QStringList{u"Rundschreiben-42.pdf"_s, u"Zweite Anlage.pdf"_s, u"Anlage.pdf"_s}));
        // The printed document stays first.
        list->setCurrentRow(1);
        QTest::keyClick(list, Qt::Key_Up, Qt::AltModifier);
        QCOMPARE(names().first(), u"Rundschreiben-42.pdf"_s);
        QVERIFY(!part(tab, u"removeDocument"_s)->isEnabled() || list->currentRow() != 0);
        // After the move row 2 is "Anlage.pdf", so the annex added first is the one removed, and
        // its pages leave the total.
        list->setCurrentRow(2);
        QTest::keyClick(list, Qt::Key_Delete);
        QCOMPARE(names(), (QStringList{u"Rundschreiben-42.pdf"_s, u"Zweite Anlage.pdf"_s}));
        QCOMPARE(total->text(), u"2 Dokumente, %1 Seiten"_s.arg(2 * samplePages));

        QVERIFY(!part(tab, u"coverSubject"_s)->isVisible());
        QTest::keyClick(part(tab, u"coverCheck"_s), Qt::Key_Space);
        QVERIFY(part(tab, u"coverSubject"_s)->isVisible());
        QTest::keyClicks(part(tab, u"coverSubject"_s), u"Unterlagen"_s);
        QTest::keyClicks(part(tab, u"coverMessage"_s), u"Anbei zwei Dokumente."_s);
        // The preview shows one continuous document, and this list gives the page at which each
        // file starts. With a sample of 3 pages it would be 0 for the cover, 1 for the printed
        // document and 4 for the annex, with 7 pages in all.
        QTRY_COMPARE(tab->preview()->document()->fileStarts(), (QList<int>{0, 1, 1 + samplePages}));
        QCOMPARE(tab->preview()->document()->pageCount(), 1 + 2 * samplePages);
        // The field still holds the account's "K-100". Without clearing it the typed text would be
        // added to it.
        part<QLineEdit>(tab, u"costCenterField"_s)->clear();
        QTest::keyClicks(part(tab, u"costCenterField"_s), u"K-7"_s);

        tab->recipientsForm()->addRecipient(recipient(u"+49 30 1234567"_s));
        QTest::mouseClick(part(tab, u"submitJobButton"_s), Qt::LeftButton);
        QTRY_VERIFY(!_screen->findChild<CreateJobTab*>());
        const QJsonObject body = lastJobBody();
        const QJsonArray templates = body[u"templates"_s].toArray();
        // Three templates: the cover, the printed document and the annex. The printed document is
        // therefore at index 1 and not at 0, as it is for a job without a cover.
        QCOMPARE(templates.size(), 3);
        QFile printed(_pdf);
        QVERIFY(printed.open(QIODevice::ReadOnly));
        QCOMPARE(QByteArray::fromBase64(templates[1][u"content"_s].toString().toLatin1()), printed.readAll());
        const QJsonObject options = body[u"options"_s].toObject();
        QCOMPARE(options[u"costCenter"_s].toString(), u"K-7"_s);
        QCOMPARE(options[u"faxHeaderFrom"_s].toString(), u"Kanzlei Berger & Partner"_s);
        QCOMPARE(options[u"stationID"_s].toString(), u"030 1234567"_s);
        QVERIFY(!options.contains(u"faxHeader"_s));

        const SendJournal journal(SendJournal::pathBeside(_ui.settingsPath()));
        std::optional<JournalEntry> entry;
        QTRY_VERIFY((entry = journal.find(_ui.simulator.jobIds(firstKey).last())));
        QStringList sent;
        // A document without a page count appears as "name/-1", so a missing count shows up in the
        // comparison instead of passing unnoticed.
        for (const SubmittedJob::Document& document : entry->job.documents)
            sent << document.name % u'/' % QString::number(document.pageCount.value_or(-1));
        QCOMPARE(sent, (QStringList{u"Deckblatt.pdf/1"_s, u"Rundschreiben-42.pdf/%1"_s.arg(samplePages),
                                    u"Zweite Anlage.pdf/%1"_s.arg(samplePages)}));
    }

    // A journal that cannot be written: the job counts as sent, and the user is told with the reason.
    void journalUnwritable()
    {
        configure({ApiAccount::create(u"Kanzlei Berger"_s, firstKey)});
        const QString path = SendJournal::pathBeside(_ui.settingsPath());
        // The journal is an SQLite file with its -wal and -shm files beside it. All of them have
        // to be gone before a folder can take its place, since mkpath() fails where a file exists.
        for (const QString& file : QStringList{path, path % u"-wal"_s, path % u"-shm"_s})
            QFile::remove(file);
        QVERIFY(QDir().mkpath(path));
        // The folder is removed on every way out, also when a check returns early. If it stayed,
        // the tests that follow could not write their journal.
        const auto removeFolder = qScopeGuard([&] { QDir(path).removeRecursively(); });
        CreateJobTab* tab = openMainScreen();
        QVERIFY(tab);
        tab->recipientsForm()->addRecipient(recipient(u"+49 30 1234567"_s));
        const qsizetype jobsBefore = _ui.simulator.jobIds(firstKey).size();
        QTest::mouseClick(part(tab, u"submitJobButton"_s), Qt::LeftButton);
        // The message has to say both things: that the job was scheduled and that only the note
        // about it failed. A user who read it as a failed job would send it twice.
        QTRY_COMPARE(errorMessage(),
                     u"Der Auftrag wurde eingeplant, konnte aber nicht im Sendeprotokoll vermerkt werden."_s);
        QCOMPARE(errorDetails(),
                 u"Das Sendeprotokoll "_s % path % u" ist keine gewöhnliche Datei und wird nicht verwendet."_s);
        QCOMPARE(_ui.simulator.jobIds(firstKey).size(), jobsBefore + 1);
        // The screen goes on as after any accepted job: the tab closes, the document is let go and
        // the draft is emptied.
        QVERIFY(!_screen->findChild<CreateJobTab*>());
        QCOMPARE(_ui.input->inputFile(), std::nullopt);
        QVERIFY(!_ui.draft.hasUnsentRecipients());
    }

    // A job that sends an earlier one again shows the account it goes out with, also when it is the only
    // one; when the earlier job's account is no longer set up, the tab says so and the account field
    // shows the one taken instead (the account removed meanwhile counts as well).
    void resendAccount_data()
    {
        QTest::addColumn<bool>("configured");
        QTest::newRow("the earlier job's account") << true;
        QTest::newRow("an account no longer set up") << false;
    }
    void resendAccount()
    {
        QFETCH(bool, configured);
        const ApiAccountPtr berger = ApiAccount::create(u"Kanzlei Berger"_s, firstKey);
        configure({berger});
        // In the second row the account is created but never stored, which is how an account looks
        // that was removed after the earlier job.
        const ApiAccountPtr earlier =
            configured ? _ui.config->apiAccounts().first() : ApiAccount::create(u"Kanzlei Alt"_s, secondKey);
        // The draft is filled before the tab opens, because the tab takes its account from the
        // draft when it is built.
        _ui.draft.started = true;
        _ui.draft.resendAccount = earlier;
        _ui.draft.selectedAccount = earlier;
        CreateJobTab* tab = openTab();
        auto* gone = part<QLabel>(tab, u"accountGoneHint"_s);
        QCOMPARE(gone->isVisible(), !configured);
        QCOMPARE(gone->text(), u"Das Konto des ursprünglichen Auftrags ist nicht mehr eingerichtet."_s);
        // With a single account the field is otherwise hidden, as display() checks; for a job sent
        // again it is shown all the same.
        QVERIFY(part(tab, u"accountField"_s)->isVisible());
        QCOMPARE(part<QComboBox>(tab, u"accountField"_s)->currentText(), u"Kanzlei Berger"_s);
        QCOMPARE(tab->selectedAccount(), _ui.config->apiAccounts().first());
        if (!configured)
            return;
        // Removed by another process while the window is open.
        TestSupport::awaitTask(_ui.config->addApiAccount(ApiAccount::create(u"Kanzlei Neu"_s, secondKey)));
        TestSupport::awaitTask(_ui.config->removeApiAccount(earlier));
        QTRY_VERIFY(gone->isVisible());
        QCOMPARE(part<QComboBox>(tab, u"accountField"_s)->currentText(), u"Kanzlei Neu"_s);
    }

    // The screen goes away while the service takes the job (another process removed the account and the
    // screen was built anew): the accepted job is journaled all the same, the draft is emptied and the
    // input document let go, so that it is not offered again.
    void acceptedAfterTheTabWent()
    {
        configure({ApiAccount::create(u"Kanzlei Berger"_s, firstKey)});
        CreateJobTab* tab = openMainScreen();
        QVERIFY(tab);
        tab->recipientsForm()->addRecipient(recipient(u"+49 30 1234567"_s));
        const qsizetype jobsBefore = _ui.simulator.jobIds(firstKey).size();
        // The answer is held back for 300 ms. That is the time in which the screen can be
        // destroyed while the service already has the job.
        _ui.simulator.injectFault("POST", u"jobs"_s, {.delayMs = 300});
        QTest::mouseClick(part(tab, u"submitJobButton"_s), Qt::LeftButton);
        // Waits until the request has reached the simulator; before that, closing the screen could
        // stop the job from being sent at all. The size is checked first, so that the last request
        // is not asked for in an empty list.
        QTRY_COMPARE(_ui.simulator.requests().size() > 0 && _ui.simulator.lastRequest().method == "POST", true);
        // Destroys the window and the tab with it. Neither the tab pointer nor the submit button
        // may be used below.
        _screen.reset();
        _ui.waitForAnswers();

        QTRY_COMPARE(_ui.simulator.jobIds(firstKey).size(), jobsBefore + 1);
        const QString id = _ui.simulator.jobIds(firstKey).last();
        std::optional<JournalEntry> entry;
        // The journal is opened anew for each attempt, until the entry has been written.
        QTRY_VERIFY((entry = SendJournal(SendJournal::pathBeside(_ui.settingsPath())).find(id)));
        QCOMPARE(entry->accountName, u"Kanzlei Berger"_s);
        QCOMPARE(_ui.input->inputFile(), std::nullopt);
        QVERIFY(!_ui.draft.hasUnsentRecipients());
        QVERIFY(_ui.overview.showJobCreated());
        QVERIFY(!TestSupport::topmost(u"loadingDialog"_s));
    }

    // A number left in the entry at "Auftrag einplanen" is taken as Return takes it: added when it is
    // new, sent once when it is listed; text that is no number stops the submission at the entry.
    void entryLeftAtSubmission_data()
    {
        // An empty "sent" list marks the rows in which the submission must not happen; "error" is
        // looked at only there.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QString>("error");
        QTest::newRow("a new number") << u"0221 998877"_s << QStringList{u"+49 30 1234567"_s, u"0221 998877"_s}
                                      << QString();
        QTest::newRow("no number") << u"12ab"_s << QStringList() << u"Die Faxnummer enthält Buchstaben"_s;
        // Without blanks both spellings are +49301234567. The number is recognised as listed and
        // goes out once, in the spelling that was entered first.
        QTest::newRow("a listed number, written another way")
            << u"+4930 123 4567"_s << QStringList{u"+49 30 1234567"_s} << QString();
    }
    void entryLeftAtSubmission()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, sent);
        QFETCH(QString, error);
        configure({ApiAccount::create(u"Kanzlei Berger"_s, firstKey)});
        CreateJobTab* tab = openMainScreen();
        QVERIFY(tab);
        RecipientsForm* form = tab->recipientsForm();
        form->addRecipient(recipient(u"+49 30 1234567"_s));
        // The text is only put into the entry and not confirmed, so the submission itself has to
        // take it over.
        form->entryField()->setText(text);
        QTest::mouseClick(part(tab, u"submitJobButton"_s), Qt::LeftButton);
        if (!sent.isEmpty())
        {
            QTRY_VERIFY(!_screen->findChild<CreateJobTab*>());
            QCOMPARE(recipientNumbers(lastJobBody()), sent);
            QCOMPARE(jobPosts(), 1);
            return;
        }
        QCOMPARE(form->entryError(), error);
        // The refused text stays in the entry, with the focus on it, so that it can be corrected
        // instead of typed again.
        QCOMPARE(form->entryField()->text(), text);
        QTRY_COMPARE(tab->focusWidget(), form->entryField());
        QVERIFY(!tab->busy());
        QVERIFY(!QApplication::activeModalWidget());
        // The check comes before anything is sent: no request, no loading dialog, and the document
        // is still there for the next try.
        QCOMPARE(jobPosts(), 0);
        QCOMPARE(_ui.input->inputFile(), std::optional(_pdf));
    }

    // Return and Enter on the focused "Auftrag einplanen" submit the job once, as a click does.
    void submitByKeyboard_data()
    {
        QTest::addColumn<Qt::Key>("key");
        QTest::newRow("Return") << Qt::Key_Return;
        QTest::newRow("Enter") << Qt::Key_Enter;
    }
    void submitByKeyboard()
    {
        QFETCH(Qt::Key, key);
        configure({ApiAccount::create(u"Kanzlei Berger"_s, firstKey)});
        CreateJobTab* tab = openMainScreen();
        QVERIFY(tab);
        tab->recipientsForm()->addRecipient(recipient(u"+49 30 1234567"_s));
        // A key press reaches the button through the focus, and there is no focus widget before
        // the window is active.
        QVERIFY(QTest::qWaitForWindowActive(_screen.get()));
        part(tab, u"submitJobButton"_s)->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), part(tab, u"submitJobButton"_s));
        QTest::keyClick(QApplication::focusWidget(), key);
        QTRY_VERIFY(!_screen->findChild<CreateJobTab*>());
        QCOMPARE(recipientNumbers(lastJobBody()), QStringList{u"+49 30 1234567"_s});
        // Exactly one request: a key handled both by the button and by a handler of the window's
        // own would submit the job twice.
        QCOMPARE(jobPosts(), 1);
    }

    // Only a document the preview can open is sent. A missing file is reported as soon as the tab opens,
    // and again at submission; a text file named like a PDF at submission.
    void documentThatCannotBeSent_data()
    {
        QTest::addColumn<bool>("missing");
        QTest::newRow("text file named like a PDF") << false;
        QTest::newRow("missing file") << true;
    }
    void documentThatCannotBeSent()
    {
        QFETCH(bool, missing);
        configure({ApiAccount::create(u"Kanzlei Berger"_s, firstKey)});
        const QString document = _ui.profile.filePath(u"Brief-3.pdf"_s);
        // The row before may have written this file. Without removing it, the row for the missing
        // file would find it.
        QFile::remove(document);
        if (!missing)
        {
            // The file object lives only in this block. Its end closes the file and writes out the
            // text before the tab opens it.
            QFile file(document);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("Sehr geehrte Damen und Herren,\nanbei die Unterlagen.\n");
        }
        CreateJobTab* tab = openTab(document);
        // The shared pointer keeps the preview's document alive for the test, whatever the preview
        // does with its own.
        const std::shared_ptr<PreviewDocument> preview = part<SmallPreview>(tab, u"smallPreview"_s)->document();
        QTRY_COMPARE(preview->state(), PreviewDocument::State::Failed);
        QVERIFY(!preview->failureReason().isEmpty());
        if (missing)
        {
            QTRY_COMPARE(errorMessage(), u"Das Dokument kann nicht gesendet werden."_s);
            QCOMPARE(errorDetails(), preview->failureReason());
            // The first message has to be closed, so that the one awaited after the click can only
            // come from the submission.
            TestSupport::closeDialogs();
        }

        tab->recipientsForm()->addRecipient(recipient(u"+49 30 1234567"_s));
        QTest::mouseClick(part(tab, u"submitJobButton"_s), Qt::LeftButton);
        QTRY_COMPARE(errorMessage(), u"Das Dokument kann nicht gesendet werden."_s);
        // The user reads the same reason in the error dialog as in the preview.
        QCOMPARE(errorDetails(), preview->failureReason());
        QVERIFY(!TestSupport::topmost(u"loadingDialog"_s));
        TestSupport::closeDialogs();
        QVERIFY(!tab->busy());
        QVERIFY(part(tab, u"titleField"_s)->isEnabled());
        // The document is refused before anything is sent, and it stays the input document, so
        // nothing is lost.
        QCOMPARE(jobPosts(), 0);
        QCOMPARE(_ui.input->inputFile(), std::optional(document));
        QVERIFY(!_ui.overview.showJobCreated());
    }

    // The tab can go away while it waits (the window closes): nothing it opened stays, nothing fails.
    void tabGoneWhileWaiting_data()
    {
        QTest::addColumn<bool>("submitting");
        QTest::newRow("during the submission") << true;
        QTest::newRow("while the date picker is open") << false;
    }
    void tabGoneWhileWaiting()
    {
        QFETCH(bool, submitting);
        configure({ApiAccount::create(u"Kanzlei Berger"_s, firstKey)});
        CreateJobTab* tab = openTab();
        tab->recipientsForm()->addRecipient(recipient(u"+49 30 1234567"_s));
        // Set in both rows, but used only when the job is submitted: it holds the answer back
        // until the screen is gone.
        _ui.simulator.injectFault("POST", u"/v3.0/rest/jobs"_s, {.delayMs = 300});
        if (submitting)
            QTest::mouseClick(part(tab, u"submitJobButton"_s), Qt::LeftButton);
        else
            choose(part<QComboBox>(tab, u"deliveryField"_s), u"Versandzeit wählen"_s);
        // Either the loading dialog or the date picker, depending on the row. Both are modal, so
        // one wait serves both.
        QTRY_VERIFY(QApplication::activeModalWidget());
        _screen.reset();
        // The held answer to the submission comes, and must find nothing to show itself on.
        _ui.waitForAnswers();
        QVERIFY(!QApplication::activeModalWidget());
        // Unlike acceptedAfterTheTabWent(), the screen is destroyed as soon as the dialog shows,
        // without waiting for the request to reach the service. The document is then expected to
        // stay and no job to be announced.
        QCOMPARE(_ui.input->inputFile(), std::optional(_pdf));
        QVERIFY(!_ui.overview.showJobCreated());
    }

    void submissionFails_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("deleteFile");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("details");
        // A status of 0 means that no failure is injected: the first two rows fail by themselves,
        // through the key or the deleted file.
        QTest::newRow("unknown key (820)")
            << unknownKey << false << 0 << u"Der Schlüssel zum gewählten Brevimo-Konto ist ungültig."_s << QString();
        QTest::newRow("document deleted after start")
            << firstKey << true << 0 << u"Fehler beim anlegen des Auftrags."_s << u"kann nicht gelesen werden"_s;
        QTest::newRow("service failure") << firstKey << false << 500 << u"Fehler beim anlegen des Auftrags."_s
                                         << u"500"_s;
    }
    void submissionFails()
    {
        QFETCH(QString, key);
        QFETCH(bool, deleteFile);
        QFETCH(int, status);
        QFETCH(QString, message);
        QFETCH(QString, details);
        configure({ApiAccount::create(u"Kanzlei Berger"_s, key)});
        const QString document = _ui.profile.filePath(u"Einzelbrief-7.pdf"_s);
        QFile::remove(document);
        // A copy of its own, because one row deletes the document and _pdf is needed by all later
        // tests.
        QVERIFY(QFile::copy(_pdf, document));
        _ui.input = std::make_unique<InputFileProvider>(document);
        auto* tab = new CreateJobTab(_ui.context(), document);
        tab->setClock(_clock);
        _ui.sender->setClock(_clock);
        _screen.reset(tab);
        _screen->resize(900, 640);
        _screen->show();
        // Deleted once the preview has opened it.
        QTRY_COMPARE(part<SmallPreview>(tab, u"smallPreview"_s)->document()->state(), PreviewDocument::State::Loaded);
        if (deleteFile)
            QVERIFY(QFile::remove(document));
        // Injected after the tab is open and the preview loaded, so the failure meets the
        // submission and nothing before it.
        if (status)
            _ui.simulator.injectFault("POST", u"/v3.0/rest/jobs"_s, {.status = status});
        part<QLineEdit>(tab, u"titleField"_s)->setText(u"Mahnung"_s);
        // The day after the fixed date, well within the 14 days. It has to show again as
        // "06.03.2027 09:00" after the failure.
        pickTime(tab, QDate(2027, 3, 6), QTime(9, 0));
        tab->recipientsForm()->addRecipient(recipient(u"+49 30 1234567"_s));

        QTest::mouseClick(part(tab, u"submitJobButton"_s), Qt::LeftButton);
        QTRY_COMPARE(errorMessage(), message);
        // This local variable hides the helper function of the same name. The label is needed
        // itself here, because the details are compared only in part and may be missing
        // altogether.
        auto* errorDetails = TestSupport::topmost(u"errorDialog"_s)->findChild<QLabel*>(u"errorDetails"_s);
        if (details.isEmpty())
            QVERIFY(!errorDetails || errorDetails->text().isEmpty());
        else
            QVERIFY2(errorDetails && errorDetails->text().contains(details),
                     qPrintable(errorDetails ? errorDetails->text() : u"no details"_s));
        // Only the error dialog is open; behind it every entry is kept and the title can be edited again.
        QVERIFY(!_screen->findChild<QDialog*>(u"loadingDialog"_s) ||
                !_screen->findChild<QDialog*>(u"loadingDialog"_s)->isVisible());
        TestSupport::closeDialogs();
        // A loading dialog left open behind the error would still be modal, and the window could
        // not be used.
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(part(tab, u"titleField"_s)->isEnabled());
        QVERIFY(!tab->busy());
        QCOMPARE(part<QLineEdit>(tab, u"titleField"_s)->text(), u"Mahnung"_s);
        QCOMPARE(part<QComboBox>(tab, u"deliveryField"_s)->currentText(), u"06.03.2027 09:00"_s);
        QCOMPARE(tab->recipientsForm()->recipients().size(), 1);
        QCOMPARE(_ui.input->inputFile(), std::optional(document));
        QVERIFY(!_ui.overview.showJobCreated());
    }

    // The tab submits through the job submission, which reads the document while it sends it: a file that
    // changes meanwhile is reported with its own text, no job is made, and every entry is kept. (It
    // changes once the service has read the request; the connection then closes before the answer, so
    // the body is sent again.)
    void documentChangedWhileSent()
    {
        configure({ApiAccount::create(u"Kanzlei Berger"_s, firstKey)});
        const QString document = _ui.profile.filePath(u"Einzelbrief-8.pdf"_s);
        QFile::remove(document);
        QVERIFY(QFile::copy(_pdf, document));
        // QFile::copy() takes over the permissions of the source. A read-only sample would give a
        // copy that cannot be appended to further down.
        QVERIFY(QFile::setPermissions(document, QFile::ReadOwner | QFile::WriteOwner));
        CreateJobTab* tab = openTab(document);
        // The preview has to have accepted the document first; otherwise the submission would
        // already stop there, with another message.
        QTRY_COMPARE(part<SmallPreview>(tab, u"smallPreview"_s)->document()->state(), PreviewDocument::State::Loaded);
        tab->recipientsForm()->addRecipient(recipient(u"+49 30 1234567"_s));
        const QStringList jobsBefore = _ui.simulator.jobIds(firstKey);
        // The service reads the request and closes the connection without an answer, which makes
        // the client send the body again and so read the file a second time.
        _ui.simulator.injectFault("POST", u"/v3.0/rest/jobs"_s, {.closeConnection = true});
        // Connected for a single call, so the file changes once, between the first reading and the
        // second. The appended "%%EOF" with its line end is 6 bytes long. The checks in the lambda
        // end only the lambda, not the test.
        connect(
            &_ui.simulator, &VezOreSimulator::requestReceived, tab,
            [&] {
                QFile file(document);
                QVERIFY(file.open(QIODevice::Append));
                QCOMPARE(file.write("%%EOF\n"), 6);
            },
            Qt::SingleShotConnection);

        QTest::mouseClick(part(tab, u"submitJobButton"_s), Qt::LeftButton);
        QTRY_COMPARE(errorMessage(), u"Fehler beim anlegen des Auftrags."_s);
        QCOMPARE(errorDetails(), u"Exception: Die Datei "_s % document % u" wurde während des Sendens verändert."_s);
        TestSupport::closeDialogs();
        QVERIFY(!tab->busy());
        QVERIFY(part(tab, u"titleField"_s)->isEnabled());
        QCOMPARE(tab->recipientsForm()->recipients().size(), 1);
        // The service has seen only the first request in full: the second sending stops at the
        // changed file, so it is not counted and leaves no job.
        QCOMPARE(jobPosts(), 1);
        QCOMPARE(_ui.simulator.jobIds(firstKey), jobsBefore);
        QCOMPARE(_ui.input->inputFile(), std::optional(document));
        QVERIFY(!_ui.overview.showJobCreated());
    }
};

QTEST_MAIN(TestCreateJobTab)
#include "tst_create_job_tab.moc"
