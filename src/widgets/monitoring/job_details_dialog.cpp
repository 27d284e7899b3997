/*
 * Shows one fax job with its status, actions and recipients, and keeps the view current while the
 * job runs. The job is held by shared pointer: state changes and periodic rereads write into that
 * object, and _layOut() then updates the widgets from it. Clicks start coroutines that wait for
 * the service; since the dialog can be destroyed during a wait, they check a QPointer to it before
 * touching members again. _closed tells a closed dialog from one hidden behind the preview, and
 * _stateChanges lets a reread overtaken by a state change be dropped.
 */
#include "widgets/monitoring/job_details_dialog.h"

#include "forms/paged_reading.h"
#include "providers/config.h"
#include "providers/result_code_provider.h"
#include "rules/job_status_label.h"
#include "sending/send_report_writer.h"
#include "ui/async.h"
#include "ui/navigator.h"
#include "ui/routes.h"
#include "utils/async_task.h"
#include "utils/build_settings.h"
#include "utils/clock.h"
#include "vezOre/vezore_exception.h"
#include "widgets/kit/error_dialog.h"
#include "widgets/kit/labels.h"
#include "widgets/kit/loading_dialog.h"
#include "widgets/kit/message_dialog.h"
#include "widgets/kit/status_colours.h"
#include "widgets/kit/theme.h"
#include "widgets/monitoring/job_icons.h"
#include "widgets/monitoring/job_recipient_list.h"
#include "widgets/monitoring/periodic_reread.h"
#include "widgets/monitoring/resend_failed.h"
#include "widgets/preview/preview_document.h"

#include <QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QResizeEvent>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace {

const QString timeFormat = QStringLiteral("dd.MM.yyyy HH:mm");
// Used twice: in the question before cancelling and in the message after a successful hold.
const QString deliveriesUnderway =
    QStringLiteral("Faxzustellungen, die sich bereits in der Ausssendung befinden, werden nicht berücksichtigt.");

// The service calls run on their own copy of the client and the job: the dialog may be gone before they
// end.
QCoro::Task<FaxJob> changeState(std::shared_ptr<const Client> client, FaxJob job, JobState state)
{
    co_return co_await client->setJobState(std::move(job), state);
}

// The job as the page of the job list that holds it shows it now, and where that is.
QCoro::Task<PagedReading::FoundJob> fetchJob(std::shared_ptr<const Client> client, FaxJob job, int near)
{
    // The call gets the client itself, not the pointer; the shared pointer in this coroutine's
    // frame keeps it alive until the wait ends.
    co_return co_await PagedReading::locateJob(*client, job.id, near);
}

QCoro::Task<QByteArray> fetchPreview(std::shared_ptr<const Client> client, FaxJob job)
{
    co_return co_await client->getJobPreview(std::move(job));
}

// Draws the report into the file; the failure's text, or nothing when it is saved.
std::optional<QString> saveReport(const SendReportData& report, const QString& path)
{
    // This runs on a worker thread. The failure becomes text here, so the future carries a plain
    // value and the waiting coroutine has no exception to sort out.
    try
    {
        SendReportWriter::save(report, path);
        return std::nullopt;
    }
    catch (...)
    {
        return errorText(std::current_exception());
    }
}

// Fills the gap in "Auftrag wird %1...", so hold gives "Auftrag wird angehalten...". Resume leaves
// the switch for the return at the end, which keeps every path returning a text.
QString stateActionText(JobState state)
{
    switch (state)
    {
    case JobState::cancel:
        return QStringLiteral("abgebrochen");
    case JobState::hold:
        return QStringLiteral("angehalten");
    case JobState::resume:
        break;
    }
    return QStringLiteral("fortgesetzt");
}

QPushButton* actionButton(const QString& name, const QString& text, const QIcon& icon, QWidget* parent)
{
    auto* button = new QPushButton(icon, text, parent);
    button->setObjectName(name);
    button->setAccessibleName(text);
    button->setIconSize(QSize(20, 20));
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter could then
    // trigger an action such as cancelling the job.
    button->setAutoDefault(false);
    button->setStyleSheet(Theme::sheet(QStringLiteral("QPushButton:disabled { color: {disabledText}; }")));
    return button;
}

} // namespace

// Builds the widgets once and leaves what depends on the status to _layOut(). The client moves
// into a shared pointer, so that service calls can hold on to it after the dialog is gone.
JobDetails::JobDetails(AppContext app, QWidget* parent, std::shared_ptr<FaxJob> job, AccountClient client)
    : OverlayDialog(parent, true, sizeFraction), _app(std::move(app)), _job(std::move(job)),
      _account(std::move(client.account)), _client(std::make_shared<const Client>(std::move(client.client)))
{
    setObjectName(QStringLiteral("jobDetailsDialog"));
    setWindowTitle(QStringLiteral("Auftragsdetails"));
    auto* layout = new QVBoxLayout(card());
    layout->setContentsMargins(24, 20, 24, 12);
    layout->setSpacing(12);

    auto* table = new QGridLayout;
    table->setHorizontalSpacing(16);
    table->setVerticalSpacing(6);
    table->setColumnStretch(1, 1);
    const auto rowLabel = [this](const QString& text, const QString& name) {
        QLabel* label = plainLabel(text, card());
        label->setObjectName(name);
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
        return label;
    };
    table->addWidget(rowLabel(QStringLiteral("Titel:"), QStringLiteral("titleLabel")), 0, 0);
    auto* title = new ElidedLabel(_job->options.title.value_or(QString()), card());
    title->setObjectName(QStringLiteral("titleText"));
    table->addWidget(title, 0, 1);
    table->addWidget(rowLabel(QStringLiteral("Versandzeit:"), QStringLiteral("sendTimeLabel")), 1, 0);
    auto* sendTime = plainLabel(_job->options.timeToSend.toLocalTime().toString(timeFormat), card());
    sendTime->setObjectName(QStringLiteral("sendTimeText"));
    table->addWidget(sendTime, 1, 1);
    // Label and text start empty; _layOut() fills both from the job's status.
    _statusLabel = rowLabel(QString(), QStringLiteral("statusLabel"));
    table->addWidget(_statusLabel, 2, 0);
    _statusText = plainLabel(QString(), card());
    _statusText->setObjectName(QStringLiteral("statusText"));
    table->addWidget(_statusText, 2, 1);
    layout->addLayout(table);

    const QColor primary = Theme::brandColor();
    // The state buttons of a job underway have a row of their own above the document's: one row does not
    // hold them all at the dialog's width.
    _stateRow = new QWidget(card());
    _stateRow->setObjectName(QStringLiteral("stateButtons"));
    auto* states = new QHBoxLayout(_stateRow);
    states->setContentsMargins(0, 0, 0, 0);
    states->setSpacing(4);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(4);
    _resume = actionButton(QStringLiteral("resumeButton"), QStringLiteral("Auftrag fortsetzen"),
                           JobIcons::play(primary), card());
    connect(_resume, &QPushButton::clicked, this, [this] { runDetached(_changeJobState(JobState::resume)); });
    states->addWidget(_resume);
    _hold = actionButton(QStringLiteral("holdButton"), QStringLiteral("Auftrag anhalten"), JobIcons::pause(primary),
                         card());
    connect(_hold, &QPushButton::clicked, this, [this] { runDetached(_changeJobState(JobState::hold)); });
    states->addWidget(_hold);
    _cancel = actionButton(QStringLiteral("cancelButton"), QStringLiteral("Auftrag abbrechen"), JobIcons::stop(primary),
                           card());
    connect(_cancel, &QPushButton::clicked, this, [this] { runDetached(_changeJobState(JobState::cancel)); });
    states->addWidget(_cancel);
    states->addStretch();
    layout->addWidget(_stateRow);
    _preview =
        actionButton(QStringLiteral("previewButton"), QStringLiteral("Vorschau"), JobIcons::document(primary), card());
    // Decided once from the job as it was handed in; a later reread does not touch it.
    _preview->setEnabled(_job->info.previewIsAvailable);
    connect(_preview, &QPushButton::clicked, this, [this] { runDetached(_showPreview()); });
    buttons->addWidget(_preview);
    _report = actionButton(QStringLiteral("reportButton"), QStringLiteral("Sendebericht"), JobIcons::document(primary),
                           card());
    connect(_report, &QPushButton::clicked, this, [this] { runDetached(_saveReport()); });
    buttons->addWidget(_report);
    _portal = actionButton(QStringLiteral("portalButton"), QStringLiteral("Tessaro"), JobIcons::link(primary), card());
    connect(_portal, &QPushButton::clicked, this, &JobDetails::_openPortal);
    buttons->addWidget(_portal);
    buttons->addStretch();
    layout->addLayout(buttons);

    auto* divider = new QFrame(card());
    divider->setObjectName(QStringLiteral("recipientDivider"));
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(Theme::sheet(QStringLiteral("color: {divider};")));
    layout->addWidget(divider);
    _recipients = new JobRecipientList(_job, *_client, _app.resultCodes, card());
    layout->addWidget(_recipients, 1);
    // Whether resending applies is judged by the recipients loaded so far, so the button is
    // checked again whenever the list is reset, extended or changed.
    for (const auto loaded :
         {&PagedQueryBase::itemsReset, &PagedQueryBase::itemsAppended, &PagedQueryBase::itemsChanged})
        connect(_recipients->query(), loaded, this, &JobDetails::_showResend);

    // The follow-up to a job with failed deliveries sits beside "Schließen": the row above is full with the
    // state buttons of a job still underway.
    auto* closeRow = new QHBoxLayout;
    _resend =
        actionButton(QStringLiteral("resendButton"), ResendFailed::buttonText, JobIcons::document(primary), card());
    _resend->setEnabled(_job->info.previewIsAvailable);
    connect(_resend, &QPushButton::clicked, this, [this] {
        runDetached(ResendFailed::run(_app, this, AccountClient{_account, *_client}, *_job));
    });
    closeRow->addWidget(_resend);
    closeRow->addStretch();
    auto* close = new QPushButton(QStringLiteral("Schließen"), card());
    close->setObjectName(QStringLiteral("closeButton"));
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    closeRow->addWidget(close);
    layout->addLayout(closeRow);

    // QDialog emits finished on closing but not on hide(), so stepping aside for the preview
    // leaves the flag false.
    connect(this, &QDialog::finished, this, [this] { _closed = true; });
    // The condition also holds while the dialog is hidden behind the preview; it fails once the
    // dialog is closed or the status is final.
    _statusReread = new PeriodicReread(
        this, [this] { return !_closed && !JobStatusLabel::isFinal(_job->status); }, [this] { return _rereadJob(); });
    // The keyboard starts in the recipients (arrows and page keys scroll them), not on a state button.
    _recipients->view()->setFocus();
    // Has to come after the widgets are built: it reaches into the status labels, the buttons and
    // the recipient list.
    _layOut();
}

// The base class handles the event first. Without a covered window the card keeps the height it
// has.
void JobDetails::resizeEvent(QResizeEvent* event)
{
    OverlayDialog::resizeEvent(event);
    // The barrier covers the window; the card takes its share of the window's height as of its width.
    if (QWidget* window = coveredWindow())
        card()->setFixedHeight(qRound(window->height() * sizeFraction));
}

// Brings the status line, the buttons and the recipient list in line with _job. It runs at
// construction, after a state change and after a reread, so it sets each visibility outright
// instead of relying on the earlier one.
void JobDetails::_layOut()
{
    const JobStatusRow row = JobStatusRow::of(*_job, *_app.resultCodes);
    _statusLabel->setText(row.label);
    _statusText->setText(row.text);
    // The normal colour is read from the dialog's palette, not the label's, so a status colour set
    // on the label earlier cannot come back as the normal one.
    _statusText->setStyleSheet(
        QStringLiteral("color: %1;").arg(StatusColours::of(row.colour, palette().color(QPalette::WindowText)).name()));

    const auto status = _job->status;
    // Without a status this is false for every list, so "fortsetzen" is hidden while "anhalten"
    // and "abbrechen" show.
    const auto is = [&status](std::initializer_list<FaxJobStatus> statuses) {
        return status && std::find(statuses.begin(), statuses.end(), *status) != statuses.end();
    };
    using enum FaxJobStatus;
    // A halted job offers resume and cancel; a finished one offers none of the three, and the
    // whole row goes.
    _resume->setVisible(is({halted}));
    _hold->setVisible(!is({halted, finished, canceled, locked, error}));
    _cancel->setVisible(!is({finished, canceled, locked, error}));
    // isHidden() asks for a button's own flag. isVisible() would be false for all three before the
    // dialog is shown, or while the row itself is hidden, and the row could then never come back.
    _stateRow->setVisible(!_resume->isHidden() || !_hold->isHidden() || !_cancel->isHidden());
    _showResend();
    _recipients->jobChanged();
}

// Asks first when cancelling, sends the change, then writes the new status into the shared job and
// updates the dialog. A failure leaves the job as it was and shows the error's text.
QCoro::Task<void> JobDetails::_changeJobState(JobState state)
{
    QPointer<JobDetails> self(this);
    if (state == JobState::cancel)
    {
        const bool confirmed = co_await showConfirmationDialog(
            this,
            QStringLiteral("Möchten Sie diesen Auftrag wirklich abbrechen?\nEin Fortsetzen des Faxauftrages ist dann "
                           "nicht mehr möglich.\n\n") +
                deliveriesUnderway,
            QStringLiteral("Nein"), QStringLiteral("Ja"));
        // A click beside the question counts as no. The dialog may also have gone while the
        // question was open.
        if (!confirmed || !self)
            co_return;
    }
    // The job and the client stay with the call when the dialog goes away in the meantime.
    const std::shared_ptr<FaxJob> job = _job;
    LoadingDialogGuard loading =
        showLoadingDialog(this, QStringLiteral("Auftrag wird %1...").arg(stateActionText(state)));
    // captured() hands a failure back as a value, so the loading dialog is closed on both paths.
    Outcome<FaxJob> changed = co_await captured(changeState(_client, *job, state));
    loading.close();
    // Done before the check of self: the job outlives the dialog, and its other holders should see
    // the new status even when the dialog is gone.
    if (changed)
        job->status = changed->status;
    if (!self)
        co_return;
    // Tells a reread still waiting for its answer that the answer may be older than this change.
    if (changed)
        ++_stateChanges;
    if (!changed)
    {
        co_await showErrorDialog(this, QStringLiteral("Fehler beim ändern des Job Status"), changed.failureText());
        co_return;
    }
    _layOut();
    // Comes after _layOut(), because the choice depends on which buttons are now shown.
    _keepFocusAfter(state == JobState::hold ? _hold : state == JobState::resume ? _resume : _cancel);
    if (state == JobState::hold)
        co_await showMessageDialog(this, deliveriesUnderway);
}

void JobDetails::_showResend()
{
    _resend->setVisible(ResendFailed::applies(*_job, _recipients->query()->items()));
}

// Hiding the pressed button would leave the keyboard focus to chance, so it goes to the first
// usable candidate: the pressed button, its counterpart, then the buttons to its right. After a
// hold the order is hold, resume, cancel, preview, report, portal; with hold hidden, resume gets
// the focus. After a cancel that hides the state buttons it is preview, or report where no preview
// is available. A button listed twice does no harm, as the first match ends the search.
void JobDetails::_keepFocusAfter(QPushButton* pressed)
{
    const QList<QPushButton*> row{_resume, _hold, _cancel, _preview, _report, _portal};
    QList<QPushButton*> candidates{pressed};
    if (pressed == _hold || pressed == _resume)
        candidates.append(pressed == _hold ? _resume : _hold);
    candidates.append(row.mid(row.indexOf(pressed) + 1));
    for (QPushButton* button : candidates)
        if (!button->isHidden() && button->isEnabled())
        {
            button->setFocus(Qt::OtherFocusReason);
            return;
        }
}

// Fetches the document, then hands it to the preview screen. The loading dialog is closed on
// either outcome before anything else is shown, and nothing is shown once the dialog is gone.
QCoro::Task<void> JobDetails::_showPreview()
{
    QPointer<JobDetails> self(this);
    LoadingDialogGuard loading = showLoadingDialog(this, QStringLiteral("Lade Dokument"));
    Outcome<QByteArray> bytes = co_await captured(fetchPreview(_client, *_job));
    if (!bytes)
    {
        loading.close();
        if (!self)
            co_return;
        QString message = QStringLiteral("Fehler beim abrufen der Vorschau.");
        std::optional<QString> details = bytes.failureText();
        // The stored exception is thrown again just to sort it by type; the text form in details
        // stays unless a service failure replaces or clears it.
        try
        {
            std::rethrow_exception(bytes.failure());
        }
        catch (const VezOreException& error)
        {
            // A service failure shows its own message, but for the one that says the service keeps no document for
            // the job.
            if (VezOreException::isNoDocument(error))
            {
                message = QStringLiteral("Eine Vorschau für diesen Brevimo-Auftrag ist nicht verfügbar.");
                details.reset();
            }
            else
                details = error.message();
        }
        catch (...)
        {
            // No connection, or an answer that could not be read: its text form.
        }
        co_await showErrorDialog(this, message, details);
        co_return;
    }
    // The document opens in its own worker; the screen shows its progress and, for bytes that are no PDF,
    // its failure text.
    std::shared_ptr<PreviewDocument> document = PreviewDocument::openBytes(*bytes);
    loading.close();
    if (self)
        _openPreviewScreen(std::move(document));
}

// Hides the dialog, pushes the preview screen and sets up the return. Without a navigator nothing
// happens and the dialog stays visible.
void JobDetails::_openPreviewScreen(std::shared_ptr<PreviewDocument> document)
{
    Navigator* navigator = _app.navigator;
    if (!navigator)
        return;
    // The dialog is modal over the whole window: while the screen is on top, it steps aside.
    hide();
    try
    {
        _previewScreen = navigator->pushNamed(Routes::preview(), Routes::previewArguments(document, 1));
    }
    catch (...)
    {
        // The screen did not open, so nothing would bring the dialog back later. The error runs
        // detached because this method is no coroutine.
        show();
        runDetached(showErrorDialog(this, QStringLiteral("Fehler beim abrufen der Vorschau."),
                                    errorText(std::current_exception())));
        return;
    }
    // Both connections below hang on this helper object, so deleting it cuts them together; a
    // dialog destroyed earlier takes it along as its child.
    auto* watch = new QObject(this);
    const auto comeBack = [this, navigator, watch] {
        // widgetRemoved is emitted for any screen taken off the stack, so the dialog waits on
        // while its own preview is still there.
        if (_previewScreen && navigator->indexOf(_previewScreen) >= 0)
            return;
        watch->deleteLater();
        // Both signals can arrive before the helper is deleted; the second then finds the dialog
        // visible and does nothing. A dialog closed in the meantime stays closed.
        if (!_closed && isHidden())
            show();
    };
    connect(navigator, &QStackedWidget::widgetRemoved, watch, comeBack);
    connect(_previewScreen, &QObject::destroyed, watch, comeBack);
}

// An id "a/b" goes out as "a%2Fb", so its slash does not start a new segment.
void JobDetails::_openPortal()
{
    // The id is one segment of the address, whatever characters it holds.
    const QString id = QString::fromLatin1(QUrl::toPercentEncoding(_job->id));
    _app.systemActions.openUrl(QUrl(BuildSettings::portalUrl() + QStringLiteral("/lumivex/jobs/") + id));
}

// Picks a file, collects the report's data, draws it on a worker thread and offers to open the
// result. Errors from collecting and from drawing meet in one variable and share one message. If
// the dialog goes away during the work, the file is still written, but no message follows.
QCoro::Task<void> JobDetails::_saveReport()
{
    QPointer<JobDetails> self(this);
    // The folder of the last report saved in this run; else the user's documents folder, or the home
    // folder where that does not exist (a folder that is not there would have the dialog open at the
    // program's working folder, "/" when the session bus started it).
    static QString lastFolder;
    QString folder = lastFolder;
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    const QString path = _app.systemActions.chooseSaveFile(
        this, QStringLiteral("Sendebericht speichern"),
        QDir(folder).filePath(SendReportData::defaultFileName(_job->id)), QStringLiteral("PDF-Dokumente (*.pdf)"));
    // An empty path means that no file was chosen. The dialog may have gone while the file chooser
    // was open, so self is checked before members are used again.
    if (path.isEmpty() || !self)
        co_return;
    // Remembered before the report is written, so the folder is kept even when saving fails. The
    // variable is static and therefore shared by all dialogs of the run.
    lastFolder = QFileInfo(path).absolutePath();
    const QString accountName = _account ? _account->name() : QString();
    LoadingDialogGuard loading = showLoadingDialog(this, QStringLiteral("Sendebericht wird erstellt..."));
    const QString journalPath = SendJournal::pathOf(_app.config);
    QCoro::Task<Outcome<SendReportData>> collecting =
        captured(SendReportData::collect(_client, _job->id, accountName, journalPath, *_app.resultCodes));
    Outcome<SendReportData> report = co_await std::move(collecting);
    std::optional<QString> failure;
    // From here to the closing of the loading dialog only locals are used, because the dialog may
    // already be gone. The report is moved into the worker and must not be read afterwards. An
    // empty result from the worker means that the file is saved.
    if (report)
    {
        report->createdAt = SystemClock().now();
        report->version = BuildSettings::version();
        // A thousand recipients take a good part of a second to draw: not on the event loop's thread.
        QFuture<std::optional<QString>> saving = QtConcurrent::run(saveReport, std::move(*report), path);
        failure = co_await saving;
    }
    else
        failure = report.failureText();
    loading.close();
    if (!self)
        co_return;
    if (failure)
    {
        QCoro::Task<void> telling =
            showErrorDialog(this, QStringLiteral("Der Sendebericht konnte nicht erstellt werden."), *failure);
        co_await std::move(telling);
        co_return;
    }
    const QString saved = u"Der Sendebericht wurde gespeichert:\n" % path;
    // "Schließen" is the cancelling label and "Öffnen" the confirming one, so only the latter
    // gives true.
    QCoro::Task<bool> asking = showConfirmationDialog(this, saved, QStringLiteral("Schließen"),
                                                      QStringLiteral("Öffnen"), ConfirmationDefault::confirm);
    const bool open = co_await std::move(asking);
    if (open && self)
        _app.systemActions.openFile(path);
}

// Fetches the job's current state and copies it into the shared job, then refreshes the recipients
// in view. A failure is not caught here and passes to whoever awaits the task.
QCoro::Task<void> JobDetails::_rereadJob()
{
    QPointer<JobDetails> self(this);
    const std::shared_ptr<FaxJob> job = _job;
    // Taken before the request: if it is 2 now and the user halts the job during the wait, it is 3
    // when the answer arrives. That answer may still say the job is running and would overwrite
    // the halted status.
    const quint64 changesBefore = _stateChanges;
    const PagedReading::FoundJob found = co_await fetchJob(_client, *job, _listOffset);
    if (!self || _closed || _stateChanges != changesBefore)
        co_return;
    // Kept as the starting point of the next search; only an answer that is used moves it.
    _listOffset = found.offset;
    const FaxJob& now = found.job;
    // Written into the job the overview lists, as a state change is.
    job->status = now.status;
    // Only status, error code and statistics are taken over; title, send time and the other
    // options stay as first handed in.
    job->errorCode = now.errorCode;
    job->statistics = now.statistics;
    _layOut();
    co_await _recipients->rereadInView();
}

namespace JobDetailsDialog {
// The caller's job pointer is shared, not copied in depth, so the caller sees status changes made
// in the dialog in its own object.
QCoro::Task<void> show(AppContext app, QWidget* context, std::shared_ptr<FaxJob> job, AccountClient client)
{
    co_await awaitDialog(new JobDetails(std::move(app), context, std::move(job), std::move(client)));
}
} // namespace JobDetailsDialog
