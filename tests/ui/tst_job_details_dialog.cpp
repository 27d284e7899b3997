/*
 * Opens the details of a fax job against a simulated service and compares what the dialog shows
 * with the requests that arrived and with what the service then holds. A case creates a job in the
 * simulator, usually reads it back through the client, and hands it to the dialog as a shared
 * FaxJob, so status changes made by the dialog can be read through the test's own pointer. Faults
 * injected beforehand delay or replace single answers, and the simulator's clock is moved forward
 * where a fax has to be delivered. Window, fixture and navigator are shared by the cases; init()
 * and cleanup() run around each data row to restore the starting state.
 */
#include "label_formats.h"
#include "providers/api_account.h"
#include "providers/config.h"
#include "rules/account_failure_text.h"
#include "rules/recipient_result.h"
#include "screens/preview_screen.h"
#include "sending/job_resend.h"
#include "sending/send_journal.h"
#include "stdout_capture.h"
#include "task_helpers.h"
#include "ui/job_draft.h"
#include "ui/navigator.h"
#include "ui_fixture.h"
#include "ui_helpers.h"
#include "utils/build_settings.h"
#include "widgets/kit/progress_spinner.h"
#include "widgets/kit/status_colours.h"
#include "widgets/kit/theme.h"
#include "widgets/monitoring/job_details_dialog.h"
#include "widgets/monitoring/job_icons.h"
#include "widgets/monitoring/job_recipient_list.h"
#include "widgets/monitoring/periodic_reread.h"
#include "widgets/monitoring/resend_failed.h"
#include "widgets/preview/preview_document.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListView>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <ctime>

using namespace Qt::StringLiterals;

namespace {
// Jobs are created and read under this one account key. init() registers it with the simulator, so
// the service knows the account that the client asks for.
const QString key = u"J0bD3t41l5K3y0000000000000000000"_s;
// Expected in two places that have to use the same wording: the notice after holding a job, and
// the end of the question before cancelling one.
const QString deliveriesUnderway =
    u"Faxzustellungen, die sich bereits in der Ausssendung befinden, werden nicht berücksichtigt."_s;
} // namespace

// Lets an optional status be a column of test data. The macro has to stand at global scope,
// outside the unnamed namespace.
Q_DECLARE_METATYPE(std::optional<FaxJobStatus>)

// The details of one job over a window, against the service simulator: the status row and the state
// buttons, state changes with their questions, notices and failures, the document on the preview screen,
// and the recipient list with its results, paging and refresh.
class TestJobDetailsDialog : public QObject
{
    Q_OBJECT

private:
    TestSupport::UiFixture _ui;
    // Created in initTestCase() as a child of the fixture's window, which owns it. The home page
    // stays at the bottom, so count() is 1 while no screen is open over it.
    Navigator* _navigator = nullptr;

    // Puts the navigator into a copy of the fixture's context. Before initTestCase() has created
    // the navigator, that pointer is null.
    AppContext context()
    {
        AppContext app = _ui.context();
        app.navigator = _navigator;
        return app;
    }

    // The client of the key, with the account that the program holds for it (one of its own without).
    AccountClient client()
    {
        // Begins with an account of its own and replaces it if the configuration holds one with
        // the same key. The dialog then works with the very object the program keeps, which
        // matters where a case stores accounts first. With several matches the last one is taken.
        ApiAccountPtr account = ApiAccount::create(u"Kanzlei Berger"_s, key);
        for (const ApiAccountPtr& configured : _ui.config->apiAccounts())
            if (configured->apiKey() == key)
                account = configured;
        return {account, _ui.clients.get(key)};
    }

    // A job of the simulator as the service lists it.
    FaxJob fetchJob(const QString& id)
    {
        // Goes through the job list page by page until the id turns up. An empty page is the end
        // of the list: the result is then a default FaxJob after a warning, and its empty id makes
        // the checks that follow fail. Example: at 20 jobs to a page, a job with 45 others before
        // it is found on the third page, at offset 40.
        for (int offset = 0;; offset += Client::pageSize)
        {
            const auto page = TestSupport::awaitTask(client().client.getJobs(GetJobsFilter{}, offset, std::nullopt));
            for (const FaxJob& job : page.data)
                if (job.id == id)
                    return job;
            if (page.data.isEmpty())
            {
                qWarning("job %s not listed", qPrintable(id));
                return {};
            }
        }
    }

    // A job still to be sent (tomorrow) to `numbers`, as the service lists it.
    FaxJob newJob(const QStringList& numbers = {u"+49301234561"_s}, const QByteArray& document = {})
    {
        // Tomorrow is counted on the simulator's clock, so the job stays unsent until a case moves
        // that clock past it. Cases that need a preview pass the bytes of a document.
        return fetchJob(
            _ui.simulator.addJob(key, u"Rundschreiben"_s, _ui.simulator.now().addDays(1), numbers, document));
    }

    // Does not wait for the dialog's task, which lasts as long as the dialog. The dialog has to be
    // up when run() returns, since it is looked for at once.
    JobDetails* open(std::shared_ptr<FaxJob> job)
    {
        _ui.run(JobDetailsDialog::show(context(), &_ui.window, std::move(job), client()));
        return TestSupport::topmost<JobDetails>(u"jobDetailsDialog"_s);
    }

    // The name has to belong to a label that exists in the dialog, because the search result is
    // used directly.
    static QString text(QWidget* dialog, const QString& name) { return dialog->findChild<QLabel*>(name)->text(); }
    static QPushButton* button(QWidget* dialog, const QString& name) { return dialog->findChild<QPushButton*>(name); }
    static void click(QWidget* dialog, const QString& name) { QTest::mouseClick(button(dialog, name), Qt::LeftButton); }
    // The widget that has the keyboard in the dialog on top: its window's focus widget (the offscreen
    // platform does not activate a window again when a dialog over it closes).
    static QWidget* focused()
    {
        QWidget* top = QApplication::activeModalWidget();
        return top ? top->focusWidget() : QApplication::focusWidget();
    }

    // Captions come in the fixed order resume, hold, cancel, and the expected lists have to keep
    // it. isVisible() also requires the dialog itself to be on screen, so a hidden dialog gives an
    // empty list.
    static QStringList stateButtons(QWidget* dialog)
    {
        QStringList shown;
        for (const QString& name : {u"resumeButton"_s, u"holdButton"_s, u"cancelButton"_s})
            if (button(dialog, name)->isVisible())
                shown << button(dialog, name)->text();
        return shown;
    }

    // Counts the requests on the simulator's record. Only the end of the path is compared: "/jobs"
    // matches reads of the job list and leaves out "/jobs/17/recipients". The query is kept apart
    // from the path, so different pages of one list count together. Cases that need the number
    // since a certain moment note the count first and compare the difference.
    int requestsTo(const QByteArray& method, const QByteArray& pathEnd) const
    {
        int count = 0;
        for (const auto& request : _ui.simulator.requests())
            count += request.method == method && request.path.endsWith(pathEnd) ? 1 : 0;
        return count;
    }

    static JobRecipientModel* recipients(JobDetails* dialog) { return dialog->recipientList()->model(); }
    // Speaks of the first page alone. Later pages and refreshes are followed through
    // isLoadingMore() and isRefreshing().
    static bool recipientsLoaded(JobDetails* dialog)
    {
        return dialog->recipientList()->query()->firstPage() == PagedQueryBase::FirstPage::loaded;
    }
    static QString resultText(JobDetails* dialog, int row)
    {
        return recipients(dialog)->index(row).data(JobRecipientModel::ResultTextRole).toString();
    }

    // Sets nothing but a delay, so the service still gives its regular answer. The 300 ms keep a
    // loading dialog or refresh indicator on screen for the checks made right after a click.
    static void slowDown(VezOreSimulator& simulator, const QByteArray& method, const QString& path)
    {
        VezOreSimulator::Fault slow;
        slow.delayMs = 300;
        simulator.injectFault(method, path, slow);
    }

    // What the dialog asked the window layer to open: the composed job and the document's bytes, mode and
    // folder mode at that moment. The document is removed again at once, as its window would do.
    struct Opened
    {
        int count = 0;
        JobDraft draft;
        QByteArray document;
        QFileDevice::Permissions mode;
        QFileDevice::Permissions folderMode;
    };
    // The callback holds the record as a shared pointer of its own, so the record exists for as
    // long as the dialog can still call it.
    AppContext resendContext(std::shared_ptr<Opened> opened)
    {
        AppContext app = context();
        app.openSendWindow = [opened](const QString& path, const JobDraft& draft) {
            ++opened->count;
            opened->draft = draft;
            QFile file(path);
            // If the file cannot be opened the recorded bytes stay empty, and the comparison with
            // the job's document fails.
            if (file.open(QIODevice::ReadOnly))
                opened->document = file.readAll();
            opened->mode = QFileInfo(path).permissions();
            opened->folderMode = QFileInfo(QFileInfo(path).absolutePath()).permissions();
            // Has to come last: the bytes and the permissions above are read from the file and its
            // folder.
            JobResend::removeKeptDocument(path);
        };
        return app;
    }
    // The counterpart of open() for resending: the request for a send window ends up in `opened`,
    // and no window is created.
    JobDetails* openForResend(std::shared_ptr<FaxJob> job, std::shared_ptr<Opened> opened)
    {
        _ui.run(JobDetailsDialog::show(resendContext(std::move(opened)), &_ui.window, std::move(job), client()));
        return TestSupport::topmost<JobDetails>(u"jobDetailsDialog"_s);
    }
    // A job sent now to the numbers with `document`, its deliveries over, as the service lists it.
    FaxJob sentJob(const QStringList& numbers, const QByteArray& document)
    {
        // The fax is sent by moving the clock 300 seconds beyond the send time; reading the job
        // afterwards gives it the status the service then lists. The number decides the outcome:
        // in the cases here +49301234500 and +49301234510 fail, while +49301234561 is delivered.
        // The name belongs to the first of the failing numbers and is looked for again in the
        // composed job.
        const QString id = _ui.simulator.addJob(key, u"Mahnung"_s, _ui.simulator.now(), numbers, document);
        _ui.simulator.setRecipientName(id, u"+49301234500"_s, u"Müller & Söhne"_s);
        _ui.simulator.advance(300);
        return fetchJob(id);
    }
    // Gives empty bytes if the sample cannot be read. The path comes in as a macro, which has to
    // be a string literal for QStringLiteral to take it.
    static QByteArray samplePdf()
    {
        QFile sample(QStringLiteral(BREVIMO_SAMPLE_PDF));
        return sample.open(QIODevice::ReadOnly) ? sample.readAll() : QByteArray();
    }

private Q_SLOTS:
    // A disabled state button must read as off: every symbol of the dialog, disabled, is the same symbol
    // faded, never the style's grey at full strength (which on a light card looks like an enabled one).
    void disabledSymbolsAreFaded_data()
    {
        QTest::addColumn<QIcon>("icon");
        // One colour is enough for the symbols, since the test measures opacity and not hue.
        const QColor colour(0x1E, 0x5A, 0x9C);
        QTest::newRow("play") << JobIcons::play(colour);
        QTest::newRow("pause") << JobIcons::pause(colour);
        QTest::newRow("stop") << JobIcons::stop(colour);
        QTest::newRow("document") << JobIcons::document(colour);
        QTest::newRow("link") << JobIcons::link(colour);
        QTest::newRow("check circle") << JobIcons::checkCircle(colour);
        QTest::newRow("failed message") << JobIcons::failedMessage(colour);
        QTest::newRow("clock") << JobIcons::clock(colour);
    }
    void disabledSymbolsAreFaded()
    {
        QFETCH(QIcon, icon);
        // Finds the highest alpha value in the picture, from 0 to 255. Soft edges therefore do not
        // count; the most solid pixel of the symbol decides.
        const auto strongest = [](const QImage& image) {
            int alpha = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    alpha = std::max(alpha, qAlpha(image.pixel(x, y)));
            return alpha;
        };
        for (const int size : {24, 48})
        {
            const QImage normal = icon.pixmap(size, size, QIcon::Normal).toImage();
            const QImage disabled = icon.pixmap(size, size, QIcon::Disabled).toImage();
            QCOMPARE(normal.size(), QSize(size, size));
            QCOMPARE(strongest(normal), 255);
            // 100 of 255 is about 39 % opacity. A disabled symbol painted in solid grey would
            // reach 255 and fail, whatever its shade.
            QVERIFY2(strongest(disabled) <= 100, qPrintable(QString::number(strongest(disabled))));
        }
    }

    void initTestCase()
    {
        // Send times are shown in local time, result times as the service wrote them: a zone away from
        // UTC tells the two apart.
        qputenv("TZ", "Europe/Berlin");
        // Makes the C library take up the changed TZ. Both lines come before the fixture starts,
        // so what it sets up already works in this zone.
        tzset();
        QVERIFY(_ui.start());
        auto* layout = new QVBoxLayout(&_ui.window);
        layout->setContentsMargins(0, 0, 0, 0);
        _navigator = new Navigator(&_ui.window);
        layout->addWidget(_navigator);
        // An empty page as the bottom of the stack. cleanup() takes screens off until this one is
        // left.
        _navigator->setHome(new QWidget);
        // The preview button opens its screen through this route. The call comes after the
        // navigator is created, because context() passes the navigator along.
        PreviewScreen::registerRoute(context());
        TestSupport::UiFixture::showWindow(_ui.window);
    }

    void init()
    {
        _ui.reset();
        // The account is registered again after each reset, before a case adds jobs under its key.
        _ui.simulator.addAccount(key, u"Kanzlei Berger"_s);
        // The table of result codes has to be there before a dialog opens: it supplies the German
        // texts for failed faxes, and a code that is not in it is shown differently.
        TestSupport::awaitTask(_ui.resultCodes.load());
    }

    void cleanup()
    {
        // Screens go before dialogs: a job dialog waits hidden beneath an open preview and is
        // shown again when the screen is removed, which leaves it in view to be closed next.
        while (_navigator->count() > 1)
            _navigator->pop();
        TestSupport::closeDialogs();
        QVERIFY(_ui.waitUntilAllEnded());
        // A failure noted by the fixture fails the case even if its own checks passed.
        QCOMPARE(_ui.failures(), QStringList());
    }

    // The label reads "Fehler:" for a job in error and for one without a status, and "Status:"
    // otherwise. Hold and cancel are offered while a job is being scheduled, scheduled or in
    // sending; a halted job has resume in place of hold; a locked, finished, canceled or failed
    // job has no state button.
    void rowsAndButtonsByStatus_data()
    {
        QTest::addColumn<std::optional<FaxJobStatus>>("status");
        QTest::addColumn<std::optional<qint64>>("errorCode");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("statusText");
        QTest::addColumn<QStringList>("buttons");
        const QStringList all{u"Auftrag anhalten"_s, u"Auftrag abbrechen"_s};
        // Fills in the first column and returns the row, so each call goes on with the remaining
        // four values in column order.
        const auto row = [](const char* name, std::optional<FaxJobStatus> status) -> QTestData& {
            return QTest::newRow(name) << status;
        };
        const std::optional<qint64> none;
        row("scheduling", FaxJobStatus::scheduling) << none << u"Status:"_s << u"wird eingeplant"_s << all;
        row("scheduled", FaxJobStatus::scheduled) << none << u"Status:"_s << u"eingeplant"_s << all;
        row("processing", FaxJobStatus::processing) << none << u"Status:"_s << u"im Versand"_s << all;
        row("halted", FaxJobStatus::halted)
            << none << u"Status:"_s << u"angehalten"_s << QStringList{u"Auftrag fortsetzen"_s, u"Auftrag abbrechen"_s};
        row("locked", FaxJobStatus::locked) << none << u"Status:"_s << u"gesperrt"_s << QStringList();
        row("finished", FaxJobStatus::finished) << none << u"Status:"_s << u"abgeschlossen"_s << QStringList();
        row("canceled", FaxJobStatus::canceled) << none << u"Status:"_s << u"abgebrochen"_s << QStringList();
        // The text follows the label "Fehler:" and so begins with a small letter. In the recipient
        // list the same code gives the same text with a capital, as recipientResults_data() shows.
        row("error with a listed code", FaxJobStatus::error)
            << std::optional<qint64>(102) << u"Fehler:"_s
            << u"am Anschluss des Empfängers wurde kein Faxgerät erkannt"_s << QStringList();
        // A code that the result table does not list falls back to the general word, the same one
        // that a missing status gives.
        row("error with an unlisted code", FaxJobStatus::error)
            << std::optional<qint64>(7777) << u"Fehler:"_s << u"fehler!"_s << QStringList();
        // A missing status does not lock the job: it keeps the two buttons of a job that is still
        // open.
        row("no status", std::nullopt) << none << u"Fehler:"_s << u"fehler!"_s << all;
    }
    void rowsAndButtonsByStatus()
    {
        QFETCH(std::optional<FaxJobStatus>, status);
        QFETCH(std::optional<qint64>, errorCode);
        QFETCH(QString, label);
        QFETCH(QString, statusText);
        QFETCH(QStringList, buttons);
        // Built by hand and not added to the simulator, which allows any mix of status and code.
        auto job = std::make_shared<FaxJob>();
        job->id = u"240999"_s;
        // The label's text is compared with its tags, which shows that the title arrives
        // unchanged. Whether the tags would be painted as markup is covered by the check for
        // guessed formats further down.
        job->options.title = u"<b>Rundschreiben</b> an alle Mandanten"_s;
        // 09:30 UTC on 4 March is 10:30 in Berlin, where winter time is one hour ahead. The
        // expected send time depends on the zone set in initTestCase().
        job->options.timeToSend = IsoDateTime::parse(u"2026-03-04T09:30:00Z");
        job->status = status;
        job->errorCode = errorCode;
        // Makes the finished row the one with an available preview. The button is visible in each
        // row, but enabled in that row alone.
        job->info.previewIsAvailable = status == FaxJobStatus::finished;
        JobDetails* dialog = open(job);
        QVERIFY(dialog);
        QCOMPARE(text(dialog, u"titleLabel"_s), u"Titel:"_s);
        QCOMPARE(text(dialog, u"titleText"_s), u"<b>Rundschreiben</b> an alle Mandanten"_s);
        QCOMPARE(text(dialog, u"sendTimeLabel"_s), u"Versandzeit:"_s);
        QCOMPARE(text(dialog, u"sendTimeText"_s), u"04.03.2026 10:30"_s);
        QCOMPARE(text(dialog, u"statusLabel"_s), label);
        QCOMPARE(text(dialog, u"statusText"_s), statusText);
        QCOMPARE(stateButtons(dialog), buttons);
        QVERIFY(button(dialog, u"portalButton"_s)->isEnabled());
        QCOMPARE(button(dialog, u"previewButton"_s)->isVisible(), true);
        QCOMPARE(button(dialog, u"previewButton"_s)->isEnabled(), job->info.previewIsAvailable);
        QCOMPARE(TestSupport::labelsWithGuessedFormat(dialog), QStringList());
        // The card takes 80 % of the window's width, rounded to whole pixels.
        QCOMPARE(dialog->findChild<QWidget*>(u"overlayCard"_s)->width(), qRound(_ui.window.width() * 0.8));
        // The job is unknown to the service: the list says so, and the dialog stays usable.
        QTRY_COMPARE(text(dialog, u"recipientFailure"_s), u"Fehler bei Abfrage der Auftragsdaten"_s);
        click(dialog, u"closeButton"_s);
        QTRY_COMPARE(_ui.running(), 0);
    }

    void closesWithClickBeside()
    {
        // A click near the dialog's corner, outside the card, has to end the task as well; a
        // dialog that was merely hidden would leave it running.
        JobDetails* dialog = open(std::make_shared<FaxJob>(newJob()));
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(3, 3));
        QTRY_COMPARE(_ui.running(), 0);
    }

    void resumeFollowsReturnedStatus()
    {
        FaxJob held = newJob();
        // The job is held at the service first and then read back, so the dialog opens on a job
        // that both sides regard as halted.
        TestSupport::awaitTask(client().client.setJobState(held, JobState::hold));
        auto job = std::make_shared<FaxJob>(fetchJob(held.id));
        QCOMPARE(job->status, FaxJobStatus::halted);
        JobDetails* dialog = open(job);
        QTRY_VERIFY(recipientsLoaded(dialog));
        // A recipient without a result of its own shows the job's status. The row therefore
        // changes together with the job: "angehalten" here, "wird eingeplant" after the resume.
        QCOMPARE(resultText(dialog, 0), u"angehalten"_s);
        slowDown(_ui.simulator, "PUT", u"jobs/"_s + job->id);
        click(dialog, u"resumeButton"_s);
        // Looked for without waiting, so the loading dialog has to appear within the click itself.
        // The delayed answer keeps it there.
        auto* loading = TestSupport::topmost(u"loadingDialog"_s);
        QVERIFY(loading);
        QCOMPARE(text(loading, u"loadingText"_s), u"Auftrag wird fortgesetzt..."_s);
        QTRY_COMPARE(QApplication::activeModalWidget(), dialog);
        // The status comes from the service's answer: a resumed job is being scheduled again. It
        // is read through the test's own pointer to the FaxJob that the dialog works on.
        QCOMPARE(job->status, FaxJobStatus::scheduling);
        QCOMPARE(text(dialog, u"statusText"_s), u"wird eingeplant"_s);
        QCOMPARE(stateButtons(dialog), (QStringList{u"Auftrag anhalten"_s, u"Auftrag abbrechen"_s}));
        QCOMPARE(resultText(dialog, 0), u"wird eingeplant"_s);
        // No notice follows a resume.
        _ui.waitForAnswers();
        QCOMPARE(QApplication::activeModalWidget(), dialog);
    }

    void holdShowsNoticeAndRecipientsFollow()
    {
        auto job = std::make_shared<FaxJob>(newJob({u"+49301234561"_s, u"+49301234571"_s}));
        JobDetails* dialog = open(job);
        QTRY_VERIFY(recipientsLoaded(dialog));
        QCOMPARE(resultText(dialog, 1), u"wird eingeplant"_s);
        // Noted before the hold and compared afterwards, so that any further request for the list
        // would show.
        const int listRequests = requestsTo("GET", "/recipients");
        // Attached before the click, since the signal comes while the state change is handled.
        QSignalSpy repainted(recipients(dialog), &QAbstractItemModel::dataChanged);
        slowDown(_ui.simulator, "PUT", u"jobs/"_s + job->id);
        click(dialog, u"holdButton"_s);
        QCOMPARE(text(TestSupport::topmost(u"loadingDialog"_s), u"loadingText"_s), u"Auftrag wird angehalten..."_s);
        QTRY_VERIFY(TestSupport::topmost(u"messageDialog"_s));
        auto* notice = TestSupport::topmost(u"messageDialog"_s);
        QCOMPARE(text(notice, u"messageText"_s), deliveriesUnderway);
        QCOMPARE(button(notice, u"acceptButton"_s)->text(), u"OK"_s);
        // The notice appears after the change has been made: the shared job, the simulator and the
        // dialog behind it already show the job as halted.
        QCOMPARE(job->status, FaxJobStatus::halted);
        QCOMPARE(_ui.simulator.jobStatus(job->id), u"halted"_s);
        QCOMPARE(text(dialog, u"statusText"_s), u"angehalten"_s);
        QCOMPARE(stateButtons(dialog), (QStringList{u"Auftrag fortsetzen"_s, u"Auftrag abbrechen"_s}));
        QCOMPARE(resultText(dialog, 0), u"angehalten"_s);
        QCOMPARE(resultText(dialog, 1), u"angehalten"_s);
        // The view is told to paint the rows again, without asking the service.
        QVERIFY(!repainted.isEmpty());
        // The second argument of dataChanged is the last changed index. Row 1 is the second of two
        // recipients, so the signal reaches the end of the list.
        QCOMPARE(repainted.last().at(1).value<QModelIndex>().row(), 1);
        QCOMPARE(requestsTo("GET", "/recipients"), listRequests);
        click(notice, u"acceptButton"_s);
        QTRY_COMPARE(QApplication::activeModalWidget(), dialog);
    }

    // An empty answer stands for a click beside the question's card; the others are object names
    // of its buttons.
    void cancelAskedFirst_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("Nein") << u"rejectButton"_s;
        QTest::newRow("click beside") << QString();
        QTest::newRow("Ja") << u"acceptButton"_s;
    }
    void cancelAskedFirst()
    {
        QFETCH(QString, answer);
        auto job = std::make_shared<FaxJob>(newJob());
        JobDetails* dialog = open(job);
        click(dialog, u"cancelButton"_s);
        auto* question = TestSupport::topmost(u"confirmationDialog"_s);
        QVERIFY(question);
        QCOMPARE(text(question, u"messageText"_s),
                 u"Möchten Sie diesen Auftrag wirklich abbrechen?\nEin Fortsetzen des Faxauftrages ist dann nicht "
                 u"mehr möglich.\n\n"_s +
                     deliveriesUnderway);
        QCOMPARE(button(question, u"rejectButton"_s)->text(), u"Nein"_s);
        QCOMPARE(button(question, u"acceptButton"_s)->text(), u"Ja"_s);
        // "Nein" has to stand to the left of "Ja".
        QVERIFY(button(question, u"rejectButton"_s)->x() < button(question, u"acceptButton"_s)->x());
        if (answer.isEmpty())
            QTest::mouseClick(question, Qt::LeftButton, {}, QPoint(3, 3));
        else
            click(question, answer);
        const bool confirmed = answer == u"acceptButton";
        if (confirmed)
            QTRY_COMPARE(job->status, FaxJobStatus::canceled);
        // No notice after a cancellation, and nothing sent without "Ja".
        QTRY_COMPARE(QApplication::activeModalWidget(), dialog);
        _ui.waitForAnswers();
        QCOMPARE(QApplication::activeModalWidget(), dialog);
        // Counted at the service, so a request sent in spite of a refusal would be found even if
        // the dialog looked unchanged. The path of a state change ends in the job's id.
        QCOMPARE(requestsTo("PUT", job->id.toUtf8()), confirmed ? 1 : 0);
        QCOMPARE(_ui.simulator.jobStatus(job->id), confirmed ? u"canceled"_s : u"scheduling"_s);
        // A canceled job cannot be changed any more and loses its state buttons; a job that was
        // kept has the same two as before the question.
        const QStringList offered =
            confirmed ? QStringList() : QStringList{u"Auftrag anhalten"_s, u"Auftrag abbrechen"_s};
        QCOMPARE(stateButtons(dialog), offered);
    }

    // The state buttons answer Return and Enter as they answer Space. The keyboard stays with the button
    // pressed, or the one that took its place, so pressing on toggles hold and resume and never reaches
    // "Auftrag abbrechen".
    void stateButtonsByKeyboard_data()
    {
        QTest::addColumn<Qt::Key>("key");
        QTest::newRow("Space") << Qt::Key_Space;
        QTest::newRow("Return") << Qt::Key_Return;
        QTest::newRow("Enter") << Qt::Key_Enter;
    }
    void stateButtonsByKeyboard()
    {
        // In this function `key` is the keyboard key and hides the account key of the same name.
        // The helpers called here still use the account key, because the local variable does not
        // reach into them.
        QFETCH(Qt::Key, key);
        auto job = std::make_shared<FaxJob>(newJob());
        JobDetails* dialog = open(job);
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        button(dialog, u"holdButton"_s)->setFocus();
        // Goes to the widget that has the focus at that moment and not to a button by name. If the
        // focus moved elsewhere, the press would act there and the next check would fail.
        const auto press = [key] { QTest::keyClick(focused(), key); };

        press();
        QTRY_VERIFY(TestSupport::topmost(u"messageDialog"_s));
        QCOMPARE(job->status, FaxJobStatus::halted);
        // The second press is meant for the notice's button, so the focus has to have arrived
        // there first.
        QTRY_COMPARE(focused(), button(TestSupport::topmost(u"messageDialog"_s), u"acceptButton"_s));
        press();
        QTRY_COMPARE(QApplication::activeModalWidget(), dialog);
        QCOMPARE(focused(), button(dialog, u"resumeButton"_s));
        press();
        QTRY_COMPARE(job->status, FaxJobStatus::scheduling);
        QTRY_COMPARE(QApplication::activeModalWidget(), dialog);
        QCOMPARE(focused(), button(dialog, u"holdButton"_s));
        press();
        QTRY_VERIFY(TestSupport::topmost(u"messageDialog"_s));
        QCOMPARE(job->status, FaxJobStatus::halted);
        QCOMPARE(_ui.simulator.jobStatus(job->id), u"halted"_s);
        // Four presses make three changes: hold, resume and hold again. The second press did no
        // more than accept the notice.
        QCOMPARE(requestsTo("PUT", job->id.toUtf8()), 3);
    }

    // The cancel question starts on "Nein": the key that opened it, pressed once more, keeps the job.
    void cancelQuestionStartsOnNein_data() { stateButtonsByKeyboard_data(); }
    // Its rows come from stateButtonsByKeyboard_data(), so a key added there is tried here as
    // well.
    void cancelQuestionStartsOnNein()
    {
        QFETCH(Qt::Key, key);
        auto job = std::make_shared<FaxJob>(newJob());
        JobDetails* dialog = open(job);
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        button(dialog, u"cancelButton"_s)->setFocus();
        QTest::keyClick(focused(), key);
        QDialog* question = nullptr;
        // The assignment inside the condition keeps the pointer from the attempt that succeeded;
        // the extra parentheses mark it as intended.
        QTRY_VERIFY((question = TestSupport::topmost(u"confirmationDialog"_s)));
        QVERIFY(button(question, u"rejectButton"_s)->isDefault());
        QVERIFY(!button(question, u"acceptButton"_s)->isDefault());
        QCOMPARE(focused(), button(question, u"rejectButton"_s));
        // The spy has to exist before the key is pressed, because finished is emitted while the
        // question closes. Its argument is the dialog's result, which tells a rejection from a
        // dialog that has simply gone.
        QSignalSpy answered(question, &QDialog::finished);
        QTest::keyClick(focused(), key);
        QTRY_COMPARE(answered.size(), 1);
        QCOMPARE(answered.first().first().toInt(), int(QDialog::Rejected));
        QTRY_COMPARE(QApplication::activeModalWidget(), dialog);
        // The focus returns to the button that asked, so the same key would ask again and not act
        // on another button.
        QCOMPARE(focused(), button(dialog, u"cancelButton"_s));
        QCOMPARE(requestsTo("PUT", job->id.toUtf8()), 0);
        QCOMPARE(job->status, FaxJobStatus::scheduling);
    }

    void stateChangeFailure()
    {
        // The job went on at the service (it is being sent) while the dialog still offers to resume it.
        auto job = std::make_shared<FaxJob>(newJob());
        // Changed in the test's own job alone. The simulator still holds it as not halted and
        // therefore refuses to resume it.
        job->status = FaxJobStatus::halted;
        JobDetails* dialog = open(job);
        click(dialog, u"resumeButton"_s);
        QTRY_VERIFY(TestSupport::topmost(u"errorDialog"_s));
        auto* error = TestSupport::topmost(u"errorDialog"_s);
        QCOMPARE(text(error, u"errorMessage"_s), u"Fehler beim ändern des Job Status"_s);
        QVERIFY2(text(error, u"errorDetails"_s).startsWith(u"VezOreException: "_s),
                 qPrintable(text(error, u"errorDetails"_s)));
        QVERIFY(text(error, u"errorDetails"_s).endsWith(u"(code 845)"_s));
        // After a refusal the dialog keeps the status it had and the buttons that go with it; it
        // does not show the state it asked for.
        QCOMPARE(job->status, FaxJobStatus::halted);
        QCOMPARE(stateButtons(dialog), (QStringList{u"Auftrag fortsetzen"_s, u"Auftrag abbrechen"_s}));
    }

    // The details are a wildcard pattern in which * stands for any text. An empty pattern means
    // that the error dialog has no details at all.
    void previewFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("closeConnection");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("details");
        const QString failed = u"Fehler beim abrufen der Vorschau."_s;
        // Code 843 has a message of its own and comes without details, since a missing document is
        // a regular state of a job and not a breakdown.
        QTest::newRow("843, no document kept")
            << 404 << QByteArray(R"({"code":843,"title":"Preview not available","detail":"none"})") << false
            << u"Eine Vorschau für diesen Brevimo-Auftrag ist nicht verfügbar."_s << QString();
        QTest::newRow("other service failure")
            << 500 << QByteArray(R"({"code":999,"title":"Internal","detail":"Storage offline"})") << false << failed
            << u"*Storage offline*"_s;
        // A refused account gives the client's fixed wording; the detail text in the service's
        // answer does not appear.
        QTest::newRow("refused account") << 401 << QByteArray(R"({"code":813,"title":"Locked","detail":"locked"})")
                                         << false << failed << u"Failed to authenticate"_s;
        // The request itself succeeds here. The failure comes later, when the content is decoded.
        QTest::newRow("content that is no Base64") << 200 << QByteArray(R"({"content":"%%%not base64%%%"})") << false
                                                   << failed << u"FormatException: Invalid Base64 content"_s;
        QTest::newRow("no connection") << 0 << QByteArray() << true << failed << u"ConnectionException: *"_s;
    }
    void previewFailures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, closeConnection);
        QFETCH(QString, message);
        QFETCH(QString, details);
        // The bytes need not be a real PDF, because the fault answers in place of the document.
        // They are needed so that the job counts as having a preview, without which the button is
        // disabled.
        auto job = std::make_shared<FaxJob>(newJob({u"+49301234561"_s}, QByteArray("%PDF-1.4")));
        QVERIFY(job->info.previewIsAvailable);
        VezOreSimulator::Fault fault;
        if (closeConnection)
        {
            fault.closeConnection = true;
            // Two requests are cut off, so a second attempt after the first dropped connection
            // would fail as well.
            fault.times = 2;
        }
        else
        {
            fault.status = status;
            fault.body = body;
            fault.contentType = "application/json";
        }
        // Keeps the loading dialog in view for the check that follows the click directly.
        fault.delayMs = 100;
        _ui.simulator.injectFault("GET", u"jobs/"_s + job->id + u"/preview"_s, fault);
        JobDetails* dialog = open(job);
        click(dialog, u"previewButton"_s);
        QCOMPARE(text(TestSupport::topmost(u"loadingDialog"_s), u"loadingText"_s), u"Lade Dokument"_s);
        QTRY_VERIFY(TestSupport::topmost(u"errorDialog"_s));
        auto* error = TestSupport::topmost(u"errorDialog"_s);
        QCOMPARE(text(error, u"errorMessage"_s), message);
        auto* detailsLabel = error->findChild<QLabel*>(u"errorDetails"_s);
        // Without details the label is missing altogether, not just empty, so a null pointer is
        // the expected result in that row.
        QCOMPARE(detailsLabel != nullptr, !details.isEmpty());
        if (detailsLabel)
            QVERIFY2(
                QRegularExpression::fromWildcard(details, Qt::CaseSensitive).match(detailsLabel->text()).hasMatch(),
                qPrintable(detailsLabel->text()));
        // A failed preview takes its loading dialog away and leaves the navigator with the home
        // page alone.
        QVERIFY(!TestSupport::topmost(u"loadingDialog"_s));
        QCOMPARE(_navigator->count(), 1);
        click(error, u"errorOk"_s);
        QTRY_COMPARE(QApplication::activeModalWidget(), dialog);
    }

    void previewOpensOverTheWindow_data()
    {
        QTest::addColumn<bool>("pdf");
        QTest::newRow("letter") << true;
        QTest::newRow("bytes that are no PDF") << false;
    }
    void previewOpensOverTheWindow()
    {
        QFETCH(bool, pdf);
        // Even bytes that are no PDF open the preview screen. The failure then belongs to the
        // screen, which ends in the state Failed with no pages.
        QByteArray document = "Kein PDF, nur Text.";
        if (pdf)
        {
            QFile sample(QStringLiteral(BREVIMO_SAMPLE_PDF));
            QVERIFY(sample.open(QIODevice::ReadOnly));
            document = sample.readAll();
        }
        auto job = std::make_shared<FaxJob>(newJob({u"+49301234561"_s}, document));
        JobDetails* dialog = open(job);
        click(dialog, u"previewButton"_s);
        // Two entries: the home page and the preview over it.
        QTRY_COMPARE(_navigator->count(), 2);
        auto* screen = qobject_cast<PreviewScreen*>(_navigator->currentWidget());
        QVERIFY(screen);
        QCOMPARE(screen->currentPage(), 1);
        // The document is loaded after the screen has opened, so its state is read once it has
        // left Loading.
        QTRY_VERIFY(screen->document()->state() != PreviewDocument::State::Loading);
        QCOMPARE(screen->document()->state(), pdf ? PreviewDocument::State::Loaded : PreviewDocument::State::Failed);
        QCOMPARE(screen->document()->pageCount(), pdf ? 3 : 0);
        // The screen is in front and usable; the dialog waits beneath it and comes back when it goes.
        QVERIFY(!TestSupport::topmost(u"loadingDialog"_s));
        QVERIFY(!dialog->isVisible());
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        QVERIFY(screen->isVisible());
        // The dialog has been hidden and not closed: its task is the one still running, which is
        // why it can come back.
        QCOMPARE(_ui.running(), 1);
        _navigator->pop();
        QTRY_VERIFY(dialog->isVisible());
        QCOMPARE(QApplication::activeModalWidget(), dialog);
    }

    // "Sendebericht": the save dialog proposes the job's report name, the report is made at the chosen
    // path, and the question after it hands the file to the system's viewer on "Öffnen" only. A cancelled
    // save dialog makes nothing.
    void reportSavedAndOffered_data()
    {
        // Names the button that answers the question after saving. An empty name cancels the save
        // dialog, so no question follows.
        QTest::addColumn<QString>("answer");
        QTest::newRow("opened") << u"acceptButton"_s;
        QTest::newRow("not opened") << u"rejectButton"_s;
        QTest::newRow("save dialog cancelled") << QString();
    }
    void reportSavedAndOffered()
    {
        QFETCH(QString, answer);
        // The report names the account of the job's key, as the program keeps it.
        TestSupport::awaitTask(_ui.config->addApiAccount(ApiAccount::create(u"Kanzlei Berger"_s, key)));
        QFile sample(QStringLiteral(BREVIMO_SAMPLE_PDF));
        QVERIFY(sample.open(QIODevice::ReadOnly));
        auto job = std::make_shared<FaxJob>(fetchJob(_ui.simulator.addJob(
            key, u"Rundschreiben"_s, _ui.simulator.now(), {u"+49301234561"_s, u"+49301234500"_s}, sample.readAll())));
        // Ten minutes on the simulator's clock carry both deliveries to their end, so the report
        // has a result for each recipient.
        _ui.simulator.advance(600);
        JobDetails* dialog = open(job);
        QPushButton* report = button(dialog, u"reportButton"_s);
        QVERIFY(report->isVisible());
        QCOMPARE(report->text(), u"Sendebericht"_s);
        QCOMPARE(report->accessibleName(), u"Sendebericht"_s);
        const QString target = _ui.profile.filePath(u"Bericht.pdf"_s);
        // A report left over from an earlier row would make the check for a missing file fail in
        // the cancelled row.
        QFile::remove(target);
        // The fixture answers the save dialog with this path; an empty one stands for a user who
        // cancels.
        _ui.saveAnswer = answer.isEmpty() ? QString() : target;
        click(dialog, u"reportButton"_s);
        QCOMPARE(_ui.proposedSavePaths.size(), 1);
        // The proposed name contains the job's id, so reports on different jobs get different
        // names in one folder.
        QCOMPARE(QFileInfo(_ui.proposedSavePaths.first()).fileName(), u"Sendebericht-"_s % job->id % u".pdf"_s);
        // A folder that is there (the documents folder, the home folder, or the last one used), never one
        // that would have the dialog open at the working folder.
        QVERIFY2(QFileInfo(QFileInfo(_ui.proposedSavePaths.first()).absolutePath()).isDir(),
                 qPrintable(_ui.proposedSavePaths.first()));
        if (answer.isEmpty())
        {
            QVERIFY(!TestSupport::topmost(u"loadingDialog"_s));
            QCOMPARE(QApplication::activeModalWidget(), dialog);
            QVERIFY(!QFile::exists(target));
            return;
        }
        QTRY_VERIFY(TestSupport::topmost(u"confirmationDialog"_s));
        QWidget* question = TestSupport::topmost(u"confirmationDialog"_s);
        QCOMPARE(text(question, u"messageText"_s), u"Der Sendebericht wurde gespeichert:\n"_s % target);
        QCOMPARE(button(question, u"acceptButton"_s)->text(), u"Öffnen"_s);
        QPdfDocument pdf(nullptr);
        QCOMPARE(pdf.load(target), QPdfDocument::Error::None);
        // Page numbers start at 0 in QtPdf. simplified() turns line breaks and runs of spaces into
        // single spaces, so an expected text matches even if it is spread over columns or lines.
        const QString page = pdf.getAllText(0).text().simplified();
        for (const QString& expected : QStringList{u"Sendebericht"_s, u"Konto: Kanzlei Berger"_s,
                                                   u"+49301234500 Der Anschluss des Empfängers ist besetzt"_s,
                                                   u"Seite 1 in der Faxansicht"_s, u"Seite 1 von 1"_s})
            QVERIFY2(page.contains(expected), qPrintable(expected % u" not in: "_s % page));
        // Nothing may be opened before the question is answered.
        QVERIFY(_ui.openedFiles.isEmpty());
        click(question, answer);
        QTRY_COMPARE(QApplication::activeModalWidget(), dialog);
        QTRY_COMPARE(_ui.openedFiles, answer == u"acceptButton" ? QStringList{target} : QStringList());
        // The next report is proposed in the folder of the last one.
        _ui.saveAnswer.clear();
        // The save answer has just been cleared, so this second save dialog is cancelled. It
        // serves to record the folder that is proposed after a report was saved.
        click(dialog, u"reportButton"_s);
        QCOMPARE(_ui.proposedSavePaths.size(), 2);
        QCOMPARE(QFileInfo(_ui.proposedSavePaths.last()).absolutePath(), QFileInfo(target).absolutePath());
    }

    // "Fehlgeschlagene erneut senden" is there while a recipient's delivery is over without success: a
    // failed result, or none on a canceled job; not while waiting, nor when every fax arrived.
    void resendOnlyForFailures_data()
    {
        // The change says what happens to the job before its details open: "send" has it
        // delivered, "cancel" stops it before its time, and an empty text leaves it waiting.
        QTest::addColumn<QStringList>("numbers");
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("shown");
        QTest::newRow("waiting") << QStringList{u"+49301234561"_s} << QString() << false;
        QTest::newRow("all delivered") << QStringList{u"+49301234561"_s, u"+49401234561"_s} << u"send"_s << false;
        QTest::newRow("one failed") << QStringList{u"+49301234561"_s, u"+49301234500"_s} << u"send"_s << true;
        QTest::newRow("canceled before sending") << QStringList{u"+49301234561"_s} << u"cancel"_s << true;
    }
    void resendOnlyForFailures()
    {
        QFETCH(QStringList, numbers);
        QFETCH(QString, change);
        QFETCH(bool, shown);
        FaxJob listed = change == u"send"_s ? sentJob(numbers, samplePdf()) : newJob(numbers, samplePdf());
        // The job was read before it was canceled. The status from the service's answer is
        // therefore put into the copy that the dialog opens with.
        if (change == u"cancel"_s)
            listed.status = TestSupport::awaitTask(client().client.setJobState(listed, JobState::cancel)).status;
        auto job = std::make_shared<FaxJob>(listed);
        JobDetails* dialog = open(job);
        // The button depends on the recipients' results, so its visibility is checked after the
        // first page has arrived.
        QTRY_VERIFY(recipientsLoaded(dialog));
        QCOMPARE(dialog->resendButton()->isVisible(), shown);
        QCOMPARE(dialog->resendButton()->text(), u"Fehlgeschlagene erneut senden"_s);
        QCOMPARE(dialog->resendButton()->accessibleName(), u"Fehlgeschlagene erneut senden"_s);
    }

    // The button fetches the job's document and recipients and has a new send window opened with that
    // document (a file of the program's own), the title "… (erneut)" and only the failed recipients with
    // their names. Nothing is sent from here. With the journal's record of the document: a document that
    // differs from it is asked about first, and stopping there opens nothing.
    void resendOpensSendWindow_data()
    {
        // The journal column sets up the record: none at all, one with the hash of the job's own
        // document, or one with the hash of other bytes. The question appears in the last case
        // alone, and the answer column names the button that replies to it.
        QTest::addColumn<QString>("journal");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("opens");
        QTest::newRow("job sent elsewhere") << u"none"_s << QString() << true;
        QTest::newRow("same document") << u"same"_s << QString() << true;
        QTest::newRow("changed document, go on") << u"changed"_s << u"acceptButton"_s << true;
        QTest::newRow("changed document, stop") << u"changed"_s << u"rejectButton"_s << false;
    }
    void resendOpensSendWindow()
    {
        QFETCH(QString, journal);
        QFETCH(QString, answer);
        QFETCH(bool, opens);
        const QByteArray document = samplePdf();
        auto job =
            std::make_shared<FaxJob>(sentJob({u"+49301234561"_s, u"+49301234500"_s, u"+49301234510"_s}, document));
        const QString journalPath = SendJournal::pathBeside(context().config->settingsPath());
        // The journal is a file beside the settings. It is removed before and after the run, so
        // that a record from one row does not decide the outcome of the next.
        QFile::remove(journalPath);
        if (journal != u"none"_s)
        {
            SubmittedJob sent;
            sent.jobId = job->id;
            sent.title = u"Mahnung"_s;
            sent.sendTime = QDateTime::currentDateTime();
            // The document is recognised by its SHA-256 hash: equal bytes give an equal hash and
            // no question, while the hash of other bytes makes the fetched document count as
            // changed.
            sent.documents = {{u"Mahnung-3.pdf"_s, 0, std::nullopt,
                               QCryptographicHash::hash(journal == u"same"_s ? document : QByteArray("anderes"),
                                                        QCryptographicHash::Sha256)}};
            SendJournal(journalPath).add({u"Kanzlei Berger"_s, QDateTime::currentDateTimeUtc(), sent});
        }
        // The job's account is chosen for the new one, whichever is first.
        _ui.storeAccounts({ApiAccount::create(u"Kanzlei Süd"_s, u"Zz9Yy8Xx7Ww6Vv5Uu4Tt3Ss2Rr1Qq0Pp"_s),
                           ApiAccount::create(u"Kanzlei Berger"_s, key)});
        // Loads the stored accounts into the configuration, so that client() and the dialog find
        // the account of the job's key there, second in the list.
        TestSupport::awaitTask(context().config->load());
        // Compared again at the end: a resend that sent something by itself would add a job under
        // this key.
        const int jobsBefore = int(_ui.simulator.jobIds(key).size());
        auto opened = std::make_shared<Opened>();
        JobDetails* dialog = openForResend(job, opened);
        QTRY_VERIFY(dialog->resendButton()->isVisible());
        QTest::mouseClick(dialog->resendButton(), Qt::LeftButton);
        QCOMPARE(text(TestSupport::topmost(u"loadingDialog"_s), u"loadingText"_s), u"Lade Dokument"_s);
        if (!answer.isEmpty())
        {
            QDialog* question = nullptr;
            QTRY_VERIFY((question = TestSupport::topmost(u"confirmationDialog"_s)));
            QCOMPARE(text(question, u"messageText"_s), ResendFailed::changedDocumentQuestion);
            // While the question is open, nothing has been handed on yet.
            QCOMPARE(opened->count, 0);
            click(question, answer);
        }
        if (opens)
            QTRY_COMPARE(opened->count, 1);
        // Once the dialog is in front again the resend is over, so the count that follows is final
        // in the rows where nothing may open, too.
        QTRY_COMPARE(QApplication::activeModalWidget(), dialog);
        QCOMPARE(opened->count, opens ? 1 : 0);
        QCOMPARE(_ui.simulator.jobIds(key).size(), jobsBefore);
        QFile::remove(journalPath);
        if (!opens)
            return;
        QVERIFY(opened->draft.started);
        QCOMPARE(opened->draft.title, u"Mahnung (erneut)"_s);
        QVERIFY(opened->draft.selectedAccount);
        QCOMPARE(opened->draft.selectedAccount->name(), u"Kanzlei Berger"_s);
        QStringList numbers;
        QStringList names;
        for (const FaxJobRecipient& recipient : opened->draft.recipients)
        {
            numbers << recipient.faxNumber;
            // A recipient without a name is written as an empty string, which keeps both lists the
            // same length.
            names << recipient.name.value_or(QString());
        }
        // Of the three recipients the delivered +49301234561 is left out, and the two failed ones
        // keep the order they have in the job.
        QCOMPARE(numbers, (QStringList{u"+49301234500"_s, u"+49301234510"_s}));
        QCOMPARE(names, (QStringList{u"Müller & Söhne"_s, QString()}));
        QCOMPARE(opened->document, document);
        // Reading and writing for the owner and nothing else. Qt names these rights twice, as
        // Owner and as User, when the current user owns the file.
        QCOMPARE(opened->mode,
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
        // The mask keeps the rights of the group and of others, and none of them may be set. The
        // owner's own rights on the folder are not looked at.
        QCOMPARE(opened->folderMode & (QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                       QFileDevice::ExeOther | QFileDevice::WriteGroup | QFileDevice::WriteOther),
                 QFileDevice::Permissions());
    }

    // A document the service cannot hand out: an error in German, and no window.
    void resendFetchFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::newRow("843, no document kept")
            << 404 << QByteArray(R"({"code":843,"title":"Preview not available","detail":"none"})")
            << u"Für diesen Auftrag ist beim Faxdienst kein Dokument verfügbar. Er kann nicht erneut gesendet werden."_s;
        QTest::newRow("other service failure")
            << 500 << QByteArray(R"({"code":999,"title":"Internal","detail":"Storage offline"})")
            << u"Fehler beim Abrufen des Auftrags zum erneuten Senden."_s;
    }
    void resendFetchFailures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        // The one recipient is a number that fails, because the button would otherwise not appear.
        auto job = std::make_shared<FaxJob>(sentJob({u"+49301234500"_s}, samplePdf()));
        VezOreSimulator::Fault fault;
        fault.status = status;
        fault.body = body;
        fault.contentType = "application/json";
        // The fault concerns the request for the document. The recipient list is still answered
        // normally, so the dialog gets far enough to offer the button.
        _ui.simulator.injectFault("GET", u"jobs/"_s + job->id + u"/preview"_s, fault);
        auto opened = std::make_shared<Opened>();
        JobDetails* dialog = openForResend(job, opened);
        QTRY_VERIFY(dialog->resendButton()->isVisible());
        QTest::mouseClick(dialog->resendButton(), Qt::LeftButton);
        QTRY_VERIFY(TestSupport::topmost(u"errorDialog"_s));
        QCOMPARE(text(TestSupport::topmost(u"errorDialog"_s), u"errorMessage"_s), message);
        // An error ends the resend before the send window is asked for.
        QCOMPARE(opened->count, 0);
    }

    void portalLink()
    {
        auto job = std::make_shared<FaxJob>(newJob());
        JobDetails* dialog = open(job);
        click(dialog, u"portalButton"_s);
        // The fixture records the address in place of opening a browser. It has to be made of the
        // portal's base address from the build settings and the id of this job.
        QCOMPARE(_ui.openedUrls, QList<QUrl>{QUrl(BuildSettings::portalUrl() + u"/lumivex/jobs/"_s + job->id)});
    }

    void recipientResults_data()
    {
        // How a row's result is chosen: the text "OK" wins over any code; otherwise a listed code
        // gives its German text, and an unlisted one the service's own text. Without a result the
        // job's status supplies it. Colours and symbols are kept as numbers because the model is
        // read that way.
        QTest::addColumn<std::optional<FaxJobStatus>>("jobStatus");
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("colour");
        QTest::addColumn<int>("symbol");
        QTest::addColumn<QString>("time");
        const int red = int(StatusColour::red);
        const int failed = int(RecipientResult::Symbol::failedMessage);
        // Begins with a comma because it is appended to the other fields of the record.
        const QByteArray sent = R"(,"senderTime":"2026-03-04T09:31:00Z")";
        // 09:31 UTC is 10:31 in Berlin in March.
        QTest::newRow("OK whatever the code")
            << std::optional(FaxJobStatus::finished) << R"("resultText":"OK","resultCode":999)" + sent << u"OK"_s
            << int(StatusColour::green) << int(RecipientResult::Symbol::checkMark) << u"04.03.2026 10:31 Uhr"_s;
        QTest::newRow("listed code, message unchanged")
            << std::optional(FaxJobStatus::error) << R"("resultText":"NO FAX","resultCode":102)" + sent
            << u"Am Anschluss des Empfängers wurde kein Faxgerät erkannt"_s << red << failed
            << u"04.03.2026 10:31 Uhr"_s;
        // The markup is part of the service's text and has to come out of the model unchanged.
        QTest::newRow("unlisted code, service text")
            << std::optional(FaxJobStatus::error) << R"("resultText":"<i>Line noise</i>","resultCode":4711)" + sent
            << u"<i>Line noise</i>"_s << red << failed << u"04.03.2026 10:31 Uhr"_s;
        // A record without a send time gives an empty time, not a placeholder. The clock symbol
        // stands for a delivery that is still to come.
        QTest::newRow("no result, scheduled job")
            << std::optional(FaxJobStatus::scheduled) << QByteArray(R"("resultText":null,"resultCode":null)")
            << u"wird eingeplant"_s << int(StatusColour::normal) << int(RecipientResult::Symbol::clock) << QString();
        QTest::newRow("no result, job without status")
            << std::optional<FaxJobStatus>() << QByteArray(R"("resultText":null)") << u"wird eingeplant"_s
            << int(StatusColour::normal) << int(RecipientResult::Symbol::clock) << QString();
        // No result on a canceled job means that the fax will not be sent, so it looks like a
        // failure: red, with the failed message symbol.
        QTest::newRow("no result, canceled job")
            << std::optional(FaxJobStatus::canceled) << QByteArray(R"("resultText":null)") << u"abgebrochen"_s << red
            << failed << QString();
        // A time with a zone in local time, as the job's send time beside it; one without a zone as read.
        const auto timeRow = [](const char* name, const QByteArray& time) -> QTestData& {
            // Fills in everything except the expected time, which each call adds as the last
            // column.
            return QTest::newRow(name) << std::optional(FaxJobStatus::processing)
                                       << "\"resultText\":\"OK\",\"senderTime\":\"" + time + "\"" << u"OK"_s
                                       << int(StatusColour::green) << int(RecipientResult::Symbol::checkMark);
        };
        timeRow("time without zone, as read", "2026-07-01T18:05:00") << u"01.07.2026 18:05 Uhr"_s;
        // In July Berlin is two hours ahead of UTC, so 16:05 becomes 18:05. This is the same
        // display as in the row above, where the time has no zone and is left as it was read.
        timeRow("UTC in summer time", "2026-07-01T16:05:00Z") << u"01.07.2026 18:05 Uhr"_s;
        timeRow("offset +01:00", "2026-03-04T10:31:00+01:00") << u"04.03.2026 10:31 Uhr"_s;
        // 23:30 at two hours behind UTC is 01:30 UTC on the next day, and 02:30 in Berlin. The
        // date has to move along with the hour.
        timeRow("offset across midnight", "2026-03-04T23:30:00-02:00") << u"05.03.2026 02:30 Uhr"_s;
    }
    void recipientResults()
    {
        QFETCH(std::optional<FaxJobStatus>, jobStatus);
        QFETCH(QByteArray, record);
        QFETCH(QString, result);
        QFETCH(int, colour);
        QFETCH(int, symbol);
        QFETCH(QString, time);
        auto job = std::make_shared<FaxJob>(newJob());
        // Set in the test's job alone. The status supplies the text for a recipient without a
        // result.
        job->status = jobStatus;
        VezOreSimulator::Fault answer;
        // Completes the record to a full page with one recipient. The number contains spaces, and
        // the list has to show it as the service wrote it.
        answer.body = R"({"total":1,"data":[{"faxNumber":"+49 30 1234561","name":"Kanzlei",)" + record + "}]}";
        _ui.simulator.injectFault("GET", u"jobs/"_s + job->id + u"/recipients"_s, answer);
        JobDetails* dialog = open(job);
        QTRY_VERIFY(recipientsLoaded(dialog));
        JobRecipientModel* model = recipients(dialog);
        QCOMPARE(model->rowCount(), 1);
        const QModelIndex index = model->index(0);
        QCOMPARE(index.data().toString(), u"+49 30 1234561"_s);
        QCOMPARE(index.data(JobRecipientModel::ResultTextRole).toString(), result);
        QCOMPARE(index.data(JobRecipientModel::ResultColourRole).toInt(), colour);
        QCOMPARE(index.data(JobRecipientModel::ResultSymbolRole).toInt(), symbol);
        QCOMPARE(index.data(JobRecipientModel::SendTimeRole).toString(), time);
        // Runs the event loop for 30 ms more, in which outstanding paints of the row can still
        // take place.
        QTest::qWait(30);
    }

    void recipientPaging()
    {
        QStringList numbers;
        // The numbers run from +49305551001 to +49305551030, so the number in a row tells its
        // place in the list.
        for (int number = 0; number < 30; ++number)
            numbers << u"+4930555%1"_s.arg(1001 + number);
        auto job = std::make_shared<FaxJob>(newJob(numbers));
        JobDetails* dialog = open(job);
        QTRY_VERIFY(recipientsLoaded(dialog));
        QListView* view = dialog->recipientList()->view();
        QCOMPARE(recipients(dialog)->rowCount(), 20);
        // The first page fills more than the list shows: nothing more until its end comes into view.
        QVERIFY(view->verticalScrollBar()->maximum() > 0);
        // Waits until pending answers are in, so that a second page requested too early would be
        // part of the count.
        _ui.waitForAnswers();
        QCOMPARE(requestsTo("GET", "/recipients"), 1);
        view->scrollToBottom();
        QTRY_COMPARE(recipients(dialog)->rowCount(), 30);
        const auto requests = _ui.simulator.requests();
        // The second page starts behind the 20 recipients already loaded.
        QCOMPARE(requests.last().query, QByteArray("objectOffset=20&objectLimit=20"));
        QCOMPARE(requestsTo("GET", "/recipients"), 2);
        QCOMPARE(recipients(dialog)->index(29).data().toString(), u"+49305551030"_s);
        // All 30 of the promised 30 are there, so another scroll to the end must not ask for
        // anything.
        view->scrollToBottom();
        _ui.waitForAnswers();
        QCOMPARE(requestsTo("GET", "/recipients"), 2);
    }

    // The service promises 30 recipients but has fewer: each further page is asked for once, however long
    // the last recipient stays on screen.
    void lyingTotalAskedOnce_data()
    {
        QTest::addColumn<int>("held");
        QTest::addColumn<int>("requests");
        // The first page takes all 20. The total still promises more, so a second page is asked
        // for and comes back empty: two requests.
        QTest::newRow("second page empty") << 20 << 2;
        // Pages of 20 and 5 leave the list at 25 of 30. One more page is asked for and brings
        // nothing: three requests.
        QTest::newRow("second page short") << 25 << 3;
    }
    void lyingTotalAskedOnce()
    {
        QFETCH(int, held);
        QFETCH(int, requests);
        QStringList numbers;
        for (int number = 0; number < held; ++number)
            numbers << u"+4930555%1"_s.arg(1001 + number);
        auto job = std::make_shared<FaxJob>(newJob(numbers));
        _ui.simulator.setRecipientTotal(job->id, 30);
        JobDetails* dialog = open(job);
        QTRY_VERIFY(recipientsLoaded(dialog));
        QListView* view = dialog->recipientList()->view();
        PagedQueryBase* query = dialog->recipientList()->query();
        // Scrolls to the end of what is loaded until `expected` pages have been asked for.
        const auto scrollThrough = [&](int expected) {
            while (requestsTo("GET", "/recipients") < expected)
            {
                // Noted anew in each round, so a round ends after exactly one further request has
                // been seen and its answer taken in.
                const int before = requestsTo("GET", "/recipients");
                // Scrolled again at every look: rows just added may not be laid out at the first scroll.
                const auto scrolledAndAsked = [&] {
                    view->scrollToBottom();
                    return requestsTo("GET", "/recipients") > before;
                };
                // A failing check inside a lambda leaves the lambda and not the test. That is why
                // each call of scrollThrough() is followed by a look at currentTestFailed().
                QTRY_VERIFY(scrolledAndAsked());
                QTRY_VERIFY(!query->isLoadingMore());
            }
        };
        scrollThrough(requests);
        QVERIFY(!QTest::currentTestFailed());
        QTRY_VERIFY(!query->isLoadingMore());
        view->scrollToBottom();
        // Every answer taken in: a loop would have asked again while the last recipient is in view.
        _ui.waitForAnswers();
        // The list stands at its end and the total is still not reached, which is the situation in
        // which a repeated request would show.
        QCOMPARE(requestsTo("GET", "/recipients"), requests);
        QCOMPARE(query->count(), held);
        QCOMPARE(recipients(dialog)->rowCount(), held);
        // The list keeps the service's total even though fewer recipients exist, so count() and
        // total() stay different.
        QCOMPARE(query->total(), 30);
        // After a refresh the pages are asked for once more, again once each.
        QTest::keyClick(dialog, Qt::Key_F5);
        QTRY_VERIFY(!query->isRefreshing());
        // The count covers the whole case, so the pages after the refresh bring it to twice the
        // number; the refresh itself has already fetched the first of them.
        scrollThrough(2 * requests);
        QVERIFY(!QTest::currentTestFailed());
        view->scrollToBottom();
        _ui.waitForAnswers();
        QCOMPARE(requestsTo("GET", "/recipients"), 2 * requests);
        QCOMPARE(query->count(), held);
    }

    // The fixture's guard: more than five of the same request within one second is a loop; spread out, or
    // differing in query or body, it is not.
    void repeatedRequestGuard()
    {
        using Recorded = VezOreSimulator::RecordedRequest;
        // Requests are made by hand with a chosen arrival time in milliseconds, so the guard is
        // tested without a simulator and without waiting.
        const auto request = [](qint64 at, const QByteArray& target = "/v3.0/rest/jobs/1/recipients?objectOffset=20",
                                const QByteArray& body = QByteArray()) {
            Recorded recorded;
            recorded.method = "GET";
            recorded.target = target;
            recorded.body = body;
            recorded.receivedMs = at;
            return recorded;
        };
        const QByteArray recipientsPage = "/v3.0/rest/jobs/1/recipients?objectOffset=20";
        QList<Recorded> record;
        // Five equal requests are the most that the guard lets pass.
        for (qint64 at : {0, 100, 200, 300, 400})
            record << request(at);
        QCOMPARE(TestSupport::UiFixture::repeatedRequest(record), QString());
        // One differs in its target and the other in its body. Neither adds to the five, although
        // both arrive within the same second.
        record << request(500, "/v3.0/rest/jobs/1/recipients?objectOffset=40") << request(600, recipientsPage, "x");
        QCOMPARE(TestSupport::UiFixture::repeatedRequest(record), QString());
        // The sixth, one second after the first.
        record << request(1000);
        // This makes six equal requests, but from 0 to 1000 ms they span a full second, which no
        // longer counts as within it.
        QCOMPARE(TestSupport::UiFixture::repeatedRequest(record), QString());
        // Now the window from 100 to 1050 ms holds six equal requests: those at 100, 200, 300,
        // 400, 1000 and 1050. They span 950 ms, so the guard reports them.
        record << request(1050);
        QCOMPARE(TestSupport::UiFixture::repeatedRequest(record),
                 u"GET /v3.0/rest/jobs/1/recipients?objectOffset=20 arrived 6 times within one second"_s);
    }

    void furtherPageFailsThenRetried()
    {
        QStringList numbers;
        for (int number = 0; number < 25; ++number)
            numbers << u"+4930555%1"_s.arg(1001 + number);
        auto job = std::make_shared<FaxJob>(newJob(numbers));
        JobDetails* dialog = open(job);
        QTRY_VERIFY(recipientsLoaded(dialog));
        VezOreSimulator::Fault failure;
        failure.status = 500;
        failure.delayMs = 200;
        // Injected after the first page has loaded, so the failure hits the second one.
        _ui.simulator.injectFault("GET", u"jobs/"_s + job->id + u"/recipients"_s, failure);
        dialog->recipientList()->view()->scrollToBottom();
        // A progress card while the page loads, then a retry line in its place.
        QTRY_COMPARE(recipients(dialog)->rowCount(), 21);
        // The extra row is the footer: 20 recipients take rows 0 to 19, and row 20 shows the state
        // of the next page.
        QCOMPARE(recipients(dialog)->footer(), PagedListModel::Footer::loadingMore);
        QVERIFY(recipients(dialog)->isFooter(20));
        QTRY_COMPARE(recipients(dialog)->footer(), PagedListModel::Footer::retry);
        QTRY_VERIFY(dialog->findChild<QWidget*>(u"loadingMoreFailed"_s));
        QCOMPARE(text(dialog, u"loadingMoreFailedText"_s), u"Weitere Empfänger konnten nicht geladen werden."_s);
        _ui.waitForAnswers();
        // The first page and the one failed attempt. The list does not try again by itself; the
        // next request comes from the retry button.
        QCOMPARE(requestsTo("GET", "/recipients"), 2);
        click(dialog, u"loadingMoreRetry"_s);
        // All 25 recipients and no footer row any more, since nothing is left to load.
        QTRY_COMPARE(recipients(dialog)->rowCount(), 25);
        QCOMPARE(recipients(dialog)->footer(), PagedListModel::Footer::none);
    }

    // A refused account is told from any other failure: it has its own text without details, in
    // the job list's red. Other failures show a general title with the exception beneath it, in
    // the error colour.
    void firstPageFailure_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("details");
        QTest::addColumn<QColor>("colour");
        // The job list's colours: its red for a refused account, the error colour for anything else.
        QTest::newRow("account refused") << true << accountFailureText(812) << QString()
                                         << StatusColours::of(StatusColour::red, {});
        QTest::newRow("service failure") << false << u"Fehler bei Abfrage der Auftragsdaten"_s
                                         << u"(VezOreException: *Storage offline* (code 999))"_s << Theme::errorColor();
    }
    void firstPageFailure()
    {
        QFETCH(bool, refused);
        QFETCH(QString, title);
        QFETCH(QString, details);
        QFETCH(QColor, colour);
        auto job = std::make_shared<FaxJob>(newJob());
        // The account is switched off after the job was fetched and before the dialog opens, so
        // the dialog's own request is the one refused.
        if (refused)
            _ui.simulator.setAccountState(key, VezOreSimulator::AccountState::inactive);
        else
        {
            VezOreSimulator::Fault failure;
            failure.status = 500;
            failure.body = R"({"code":999,"title":"Internal","detail":"Storage offline"})";
            _ui.simulator.injectFault("GET", u"jobs/"_s + job->id + u"/recipients"_s, failure);
        }
        JobDetails* dialog = nullptr;
        // The failure is shown, not logged.
        const QString log = TestSupport::captureStdout([&] {
            // The dialog is assigned from inside the captured block, so that log output from
            // opening it is caught as well. A failing QTRY_VERIFY here leaves the lambda alone,
            // and the checks after it still run.
            dialog = open(job);
            QTRY_VERIFY(dialog->findChild<QLabel*>(u"recipientFailure"_s)->isVisible());
        });
        QVERIFY(dialog);
        QVERIFY2(!log.contains(u"[CRIT]"_s), qPrintable(log));
        auto* titleLabel = dialog->findChild<QLabel*>(u"recipientFailure"_s);
        QCOMPARE(titleLabel->text(), title);
        QVERIFY(titleLabel->font().bold());
        // Compares a truth value: the title is smaller than the dialog's font exactly when the
        // account was refused.
        QCOMPARE(titleLabel->font().pointSizeF() < dialog->font().pointSizeF(), refused);
        QCOMPARE(titleLabel->palette().color(QPalette::WindowText), colour);
        auto* detailsLabel = dialog->findChild<QLabel*>(u"recipientFailureDetail"_s);
        QCOMPARE(detailsLabel->isVisible(), !details.isEmpty());
        if (!details.isEmpty())
            QVERIFY2(
                QRegularExpression::fromWildcard(details, Qt::CaseSensitive).match(detailsLabel->text()).hasMatch(),
                qPrintable(detailsLabel->text()));
        // The dialog stays usable.
        click(dialog, u"closeButton"_s);
        QTRY_COMPARE(_ui.running(), 0);
    }

    void pullToRefresh_data()
    {
        QTest::addColumn<QString>("gesture");
        QTest::newRow("F5") << u"F5"_s;
        QTest::newRow("dragging past the top") << u"drag"_s;
    }
    void pullToRefresh()
    {
        QFETCH(QString, gesture);
        // The job is due tomorrow, so at first both recipients have no result and show the job's
        // status.
        auto job = std::make_shared<FaxJob>(newJob({u"+49301234561"_s, u"+49301234571"_s}));
        JobDetails* dialog = open(job);
        QTRY_VERIFY(recipientsLoaded(dialog));
        QCOMPARE(recipients(dialog)->rowCount(), 2);
        // Meanwhile the job was sent: the first recipient has its result.
        _ui.simulator.advance(2 * 86400);
        // Delays the refreshed page, so that the old rows and the indicator can be seen side by
        // side before it arrives.
        slowDown(_ui.simulator, "GET", u"jobs/"_s + job->id + u"/recipients"_s);
        QWidget* viewport = dialog->recipientList()->view()->viewport();
        if (gesture == u"F5")
            QTest::keyClick(dialog, Qt::Key_F5);
        else if (gesture == u"drag")
        {
            // The drag goes from 10 to 40, where the indicator has to be visible already, and on
            // to 110 before the button is released. At that point the refresh has to be running.
            QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(100, 10));
            // Built by hand to carry the left button as held down, which makes it a drag and not a
            // mere movement.
            QMouseEvent move(QEvent::MouseMove, QPointF(100, 40), viewport->mapToGlobal(QPointF(100, 40)), Qt::NoButton,
                             Qt::LeftButton, {});
            QApplication::sendEvent(viewport, &move);
            QVERIFY(dialog->findChild<QWidget*>(u"refreshIndicator"_s)->isVisible());
            QMouseEvent further(QEvent::MouseMove, QPointF(100, 110), viewport->mapToGlobal(QPointF(100, 110)),
                                Qt::NoButton, Qt::LeftButton, {});
            QApplication::sendEvent(viewport, &further);
            QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(100, 110));
        }
        // The loaded recipients stay in view with the indicator until the new first page takes their place.
        QVERIFY(dialog->recipientList()->query()->isRefreshing());
        auto* indicator = dialog->findChild<ProgressSpinner*>(u"refreshIndicator"_s);
        QVERIFY(indicator->isVisible());
        QCOMPARE(indicator->stroke(), 2.5);
        QCOMPARE(recipients(dialog)->rowCount(), 2);
        // Still the old text, although the simulator already has a result: the rows change when
        // the new page arrives and not before.
        QCOMPARE(resultText(dialog, 0), u"wird eingeplant"_s);
        QTRY_VERIFY(!dialog->recipientList()->query()->isRefreshing());
        QCOMPARE(recipients(dialog)->rowCount(), 2);
        QCOMPARE(resultText(dialog, 0), u"OK"_s);
        QVERIFY(!dialog->findChild<QWidget*>(u"refreshIndicator"_s)->isVisible());
        // One request for the first load and one for the refresh, whichever gesture started it.
        QCOMPARE(requestsTo("GET", "/recipients"), 2);
    }

    // A wheel turned up at the top of a long list only scrolls: it does not cut the list back to its first
    // page.
    void wheelAtTheTopOnlyScrolls()
    {
        QStringList numbers;
        for (int number = 0; number < 30; ++number)
            numbers << u"+4930555%1"_s.arg(1001 + number);
        JobDetails* dialog = open(std::make_shared<FaxJob>(newJob(numbers)));
        QTRY_VERIFY(recipientsLoaded(dialog));
        QListView* view = dialog->recipientList()->view();
        view->scrollToBottom();
        // Both pages are loaded before the wheel is turned, since a cut back to 20 recipients
        // could not be noticed otherwise.
        QTRY_COMPARE(dialog->recipientList()->query()->count(), 30);
        view->scrollToTop();
        QTRY_COMPARE(view->verticalScrollBar()->value(), 0);
        QWidget* viewport = view->viewport();
        // An angle of 120 is one notch of a common mouse wheel, and a positive value turns it up,
        // away from the user.
        QWheelEvent wheel(QPointF(100, 40), viewport->mapToGlobal(QPointF(100, 40)), {}, QPoint(0, 120), Qt::NoButton,
                          {}, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &wheel);
        QVERIFY(!dialog->recipientList()->query()->isRefreshing());
        QVERIFY(!dialog->findChild<QWidget*>(u"refreshIndicator"_s)->isVisible());
        // Every answer taken in: a refresh, which must not come, would have gone out.
        _ui.waitForAnswers();
        // The two requests are the two pages loaded at the start, and the list still holds all 30
        // recipients.
        QCOMPARE(requestsTo("GET", "/recipients"), 2);
        QCOMPARE(dialog->recipientList()->query()->count(), 30);
    }

    void refreshFailureKeepsTheList()
    {
        auto job = std::make_shared<FaxJob>(newJob());
        JobDetails* dialog = open(job);
        QTRY_VERIFY(recipientsLoaded(dialog));
        VezOreSimulator::Fault failure;
        failure.status = 500;
        // Injected after the first load, so it is the refresh that fails.
        _ui.simulator.injectFault("GET", u"jobs/"_s + job->id + u"/recipients"_s, failure);
        QTest::keyClick(dialog, Qt::Key_F5);
        QTRY_VERIFY(dialog->findChild<QWidget*>(u"refreshFailedLine"_s)->isVisible());
        QCOMPARE(text(dialog, u"refreshFailedText"_s), u"Die Empfängerliste konnte nicht aktualisiert werden."_s);
        // A failed refresh leaves the loaded recipient in place; the message stands in a line of
        // its own and does not replace the list.
        QCOMPARE(recipients(dialog)->rowCount(), 1);
        QVERIFY(!dialog->findChild<QWidget*>(u"refreshIndicator"_s)->isVisible());
        click(dialog, u"refreshRetryButton"_s);
        QTRY_VERIFY(!dialog->findChild<QWidget*>(u"refreshFailedLine"_s)->isVisible());
        QTRY_VERIFY(!dialog->recipientList()->query()->isRefreshing());
        QCOMPARE(recipients(dialog)->rowCount(), 1);
        // The first load, the failed refresh and the successful retry.
        QCOMPARE(requestsTo("GET", "/recipients"), 3);
    }

    // While the job may still change, the dialog reads it and the recipients in view again every 30
    // seconds, without any sign on screen: the status row, the buttons and the results follow the
    // service, the scroll position and the focus stay where they were. A final job is not read again.
    void followsTheService()
    {
        QStringList numbers;
        // The numbers go up in steps of ten and so share their last digit. All of those checked
        // below end as delivered.
        for (int index = 0; index < 30; ++index)
            numbers << u"+4930%1"_s.arg(1000001 + 10 * index);
        auto job =
            std::make_shared<FaxJob>(fetchJob(_ui.simulator.addJob(key, u"Eilfax"_s, _ui.simulator.now(), numbers)));
        JobDetails* dialog = open(job);
        QVERIFY(dialog);
        QTRY_VERIFY(recipientsLoaded(dialog));
        // The dialog has to be the active window, because nothing is read again while another
        // dialog is in front.
        dialog->activateWindow();
        QTRY_VERIFY(QApplication::activeWindow() == dialog);
        PeriodicReread* reread = dialog->statusReread();
        // The interval is checked as a value. The case then calls tick() itself, so it does not
        // have to wait for 30 seconds.
        QCOMPARE(reread->interval(), std::chrono::milliseconds(30000));
        QVERIFY(reread->isActive());
        QCOMPARE(text(dialog, u"statusText"_s), u"wird eingeplant"_s);
        QCOMPARE(resultText(dialog, 0), u"wird eingeplant"_s);

        // Nothing has changed yet: read (from the job list, the one way the service tells a job's state),
        // and shown as it was.
        const int listReads = requestsTo("GET", "/jobs");
        reread->tick();
        QVERIFY(reread->isReading());
        QTRY_VERIFY(!reread->isReading());
        QCOMPARE(requestsTo("GET", "/jobs"), listReads + 1);
        // The first load and this reading. The recipients are read along with the job.
        QCOMPARE(requestsTo("GET", "/recipients"), 2);
        QCOMPARE(text(dialog, u"statusText"_s), u"wird eingeplant"_s);

        // Every recipient has been dialled.
        _ui.simulator.advance(VezOreSimulator::schedulingSeconds + 30 * VezOreSimulator::deliverySeconds + 5);
        QListView* view = dialog->recipientList()->view();
        // Moves the list away from its top, so the reading below has to start at a later row than
        // 0 and a jump back to the top would be noticed.
        view->verticalScrollBar()->setValue(150);
        view->setFocus();
        QTRY_VERIFY(QApplication::focusWidget() == view);
        // Taken before the reading, because the request's offset and the rows to compare depend on
        // what is in view at that moment.
        const auto inView = dialog->recipientList()->view()->itemRowsInView();
        QVERIFY(inView && inView->first > 0);
        reread->tick();
        QVERIFY(reread->isReading());
        QVERIFY(!dialog->findChild<QWidget*>(u"refreshIndicator"_s)->isVisible());
        QTRY_VERIFY(!reread->isReading());
        QCOMPARE(text(dialog, u"statusText"_s), u"abgeschlossen"_s);
        QCOMPARE(job->status, std::optional(FaxJobStatus::finished));
        QCOMPARE(stateButtons(dialog), QStringList());
        // Only the rows that were in view are compared, as those are the ones the reading has to
        // bring up to date.
        for (int row = inView->first; row <= inView->second; ++row)
            QCOMPARE(resultText(dialog, row), u"OK"_s);
        QCOMPARE(view->verticalScrollBar()->value(), 150);
        QVERIFY(QApplication::focusWidget() == view);
        QCOMPARE(requestsTo("GET", "/jobs"), listReads + 2);
        QCOMPARE(requestsTo("GET", "/recipients"), 3);
        // The reading starts at the first row in view and asks for one page: with row 3 on top the
        // query is "objectOffset=3&objectLimit=20".
        QCOMPARE(_ui.simulator.lastRequest().query,
                 QByteArray("objectOffset=" + QByteArray::number(inView->first) + "&objectLimit=20"));

        // Final: the next intervals ask nothing.
        reread->tick();
        QVERIFY(!reread->isReading());
        QCOMPARE(requestsTo("GET", "/jobs"), listReads + 2);
    }

    // A job far down the account's list: the first read walks the list to the page that holds it, every
    // further read asks for that page only, also when a job sent meanwhile has pushed it down by one.
    void rereadsThePageHoldingTheJob()
    {
        const QDateTime tomorrow = _ui.simulator.now().addDays(1);
        auto job = std::make_shared<FaxJob>(fetchJob(_ui.simulator.addJob(key, u"Alt"_s, tomorrow, {u"+4930100"_s})));
        // Moving the clock by one second gives each new job a later time than the one before it,
        // so it is listed ahead of the old job.
        const auto sendNewer = [&] {
            _ui.simulator.advance(1);
            _ui.simulator.addJob(key, u"Neuer"_s, tomorrow, {u"+4930100"_s});
        };
        // With 45 newer jobs the old one stands at position 45, counted from 0. At 20 jobs to a
        // page that is the third page, which holds positions 40 to 59.
        for (int i = 0; i < 45; ++i)
            sendNewer();
        JobDetails* dialog = open(job);
        QTRY_VERIFY(recipientsLoaded(dialog));
        PeriodicReread* reread = dialog->statusReread();
        // Runs one reading to its end and returns how many requests for the job list it took.
        const auto pageRead = [&] {
            const int before = requestsTo("GET", "/jobs");
            reread->tick();
            // QTRY_VERIFY contains a return without a value, which would not compile in a lambda
            // that returns a number. The inner lambda returns nothing and so can hold it.
            [&] { QTRY_VERIFY(!reread->isReading()); }();
            return requestsTo("GET", "/jobs") - before;
        };
        // The place of the job is not known yet, so the first reading goes through three pages.
        // The next one goes straight to the page remembered.
        QCOMPARE(pageRead(), 3);
        QCOMPARE(pageRead(), 1);
        sendNewer();
        // The job has moved from position 45 to 46 and is still on the page that is asked for.
        QCOMPARE(pageRead(), 1);
        // Held through the client and not through the dialog's button, so the dialog can learn of
        // it by reading alone.
        TestSupport::awaitTask(client().client.setJobState(*job, JobState::hold));
        QCOMPARE(pageRead(), 1);
        QCOMPARE(text(dialog, u"statusText"_s), u"angehalten"_s);
    }

    // A failed read leaves the dialog as it was, without a word; the next interval tries again. While
    // another dialog is in front nothing is read.
    void rereadQuietOnFailure()
    {
        auto job = std::make_shared<FaxJob>(
            fetchJob(_ui.simulator.addJob(key, u"Eilfax"_s, _ui.simulator.now(), {u"+49301234561"_s})));
        JobDetails* dialog = open(job);
        QTRY_VERIFY(recipientsLoaded(dialog));
        dialog->activateWindow();
        QTRY_VERIFY(QApplication::activeWindow() == dialog);
        PeriodicReread* reread = dialog->statusReread();
        // Lets the fax be delivered before the readings begin. The service then has news, and an
        // unchanged dialog means that nothing was taken in.
        _ui.simulator.advance(VezOreSimulator::schedulingSeconds + VezOreSimulator::deliverySeconds + 5);

        click(dialog, u"cancelButton"_s);
        QTRY_VERIFY(TestSupport::topmost(u"confirmationDialog"_s));
        QDialog* question = TestSupport::topmost(u"confirmationDialog"_s);
        question->activateWindow();
        QTRY_VERIFY(QApplication::activeWindow() == question);
        // A tick is let pass while the question is the active window; the reading is not made up
        // for when the question closes.
        reread->tick();
        QVERIFY(!reread->isReading());
        question->reject();
        QTRY_VERIFY(QApplication::activeModalWidget() == dialog);
        dialog->activateWindow();
        QTRY_VERIFY(QApplication::activeWindow() == dialog);

        VezOreSimulator::Fault failure;
        failure.status = 500;
        // Fails the next request for the job list, and the request after it gets its regular
        // answer.
        _ui.simulator.injectFault("GET", u"jobs"_s, failure);
        const int listReads = requestsTo("GET", "/jobs");
        reread->tick();
        QVERIFY(reread->isReading());
        QTRY_VERIFY(!reread->isReading());
        QCOMPARE(requestsTo("GET", "/jobs"), listReads + 1);
        // The old text, although the job is finished at the service, and no error dialog in front
        // of the details.
        QCOMPARE(text(dialog, u"statusText"_s), u"wird eingeplant"_s);
        QVERIFY(QApplication::activeModalWidget() == dialog);

        // No further step is needed after a failure: the next tick reads again and brings both the
        // status and the recipient's result.
        reread->tick();
        QTRY_VERIFY(!reread->isReading());
        QCOMPARE(text(dialog, u"statusText"_s), u"abgeschlossen"_s);
        QCOMPARE(resultText(dialog, 0), u"OK"_s);
    }

    // The recipient list, where the keyboard starts, is framed while it has the focus. In the program's look,
    // as the program sets it at start (last here, so the cases above keep theirs).
    void recipientListShowsItsFocus()
    {
        Theme::apply(*qApp);
        JobDetails* dialog = open(std::make_shared<FaxJob>(newJob()));
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        QTRY_VERIFY(recipientsLoaded(dialog));
        QWidget* view = dialog->recipientList()->view();
        // Set here explicitly, so the picture does not depend on where the focus went when the
        // dialog opened.
        view->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), view);
        const QImage withFocus = view->grab().toImage();
        QTest::keyClick(view, Qt::Key_Tab);
        QVERIFY(QApplication::focusWidget() != view);
        // The two pictures show the same list with and without the focus, so a difference between
        // them means that the focus can be seen.
        QVERIFY(view->grab().toImage() != withFocus);
    }
};

QTEST_MAIN(TestJobDetailsDialog)
#include "tst_job_details_dialog.moc"
