/*
 * Builds the page on which a fax job is put together, and hands the finished job to the sender.
 * What the user enters is kept in a JobDraft, which the constructor settles before the form is
 * built, so that a later tab can take up the same job. Changes that affect the preview restart a
 * short timer, after which it is rebuilt from the cover page and the documents. Submitting waits
 * for the preview's document, settles the send time, makes the cover page and then sends. These
 * steps are coroutines that the widget may not outlive, so they check a QPointer before using
 * members again after a wait.
 */
#include "widgets/creation/create_job_tab.h"

#include "providers/config.h"
#include "providers/input_file_provider.h"
#include "rules/account_failure_text.h"
#include "rules/send_window.h"
#include "sending/cover_page.h"
#include "sending/job_options.h"
#include "sending/job_sender.h"
#include "sending/resend_plan.h"
#include "ui/async.h"
#include "utils/clock.h"
#include "utils/log.h"
#include "vezOre/client_factory.h"
#include "vezOre/vezore_exception.h"
#include "widgets/creation/job_documents_panel.h"
#include "widgets/creation/recipients_form.h"
#include "widgets/kit/error_dialog.h"
#include "widgets/kit/labelled_field.h"
#include "widgets/kit/labels.h"
#include "widgets/kit/loading_dialog.h"
#include "widgets/kit/overlay_dialog.h"
#include "widgets/kit/theme.h"
#include "widgets/preview/preview_document.h"
#include "widgets/preview/small_preview.h"

#include <QAbstractButton>
#include <QCalendarWidget>
#include <QComboBox>
#include <QCoroFuture>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QTemporaryDir>
#include <QTextCharFormat>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::StringLiterals;

namespace {

const QString deliveryLabel = QStringLiteral("Versandzeitpunkt");
const QString sendTimeFormat = QStringLiteral("dd.MM.yyyy HH:mm");

QString documentRefusedText()
{
    return QStringLiteral("Das Dokument kann nicht gesendet werden.");
}

// The account failure code when the failure is a refusal of the account key.
std::optional<qint64> refusalCode(const std::exception_ptr& failure)
{
    // An exception_ptr cannot be inspected directly; rethrowing it lets the catch clauses sort it
    // by type.
    try
    {
        std::rethrow_exception(failure);
    }
    catch (const VezOreAuthException& refused)
    {
        // A refusal without a code becomes 0 and not an absent value, so _reportFailure still
        // treats it as a refusal of the account.
        return refused.code().value_or(0);
    }
    catch (...)
    {
        return std::nullopt;
    }
}

QLabel* fieldLabel(const QString& text, QWidget* field, QWidget* parent)
{
    QLabel* label = plainLabel(text, parent);
    label->setProperty("role", QStringLiteral("fieldLabel"));
    label->setBuddy(field);
    return label;
}

// A small dialog over the window, like the program's other dialogs, with a heading, the content, and "OK"
// and "Abbrechen". A click beside it cancels, as "Abbrechen" does.
QDialog* pickerDialog(QWidget* parent, const QString& name, const QString& heading, QWidget* content)
{
    auto* dialog = new OverlayDialog(parent, true);
    dialog->setObjectName(name);
    dialog->setWindowTitle(heading);
    QFrame* card = dialog->card();
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(24, 20, 24, 12);
    layout->setSpacing(12);
    // The pickers are created without a parent; from here on the card owns the content, and it is
    // destroyed with the dialog.
    content->setParent(card);
    QLabel* title = fieldLabel(heading, content, card);
    title->setObjectName(QStringLiteral("pickerHeading"));
    Theme::useTitleFont(title);
    layout->addWidget(title);
    layout->addWidget(content);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, card);
    buttons->setObjectName(QStringLiteral("pickerButtons"));
    for (QAbstractButton* button : buttons->buttons())
        button->setAccessibleName(button->text());
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    content->setFocus(Qt::OtherFocusReason);
    return dialog;
}

// Keys that step through the entries of the closed send time field open its list instead: a step would
// choose "Versandzeit wählen" on the way and open the pickers.
class OpensListOnStepKeys : public QObject
{
public:
    // The field is also the filter's parent, so the filter lives as long as the field and the
    // pointer to it stays valid.
    explicit OpensListOnStepKeys(QComboBox* field) : QObject(field), _field(field) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != _field || event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // Keys from the numeric keypad carry a modifier flag of their own, which is masked out so
        // that they count as plain keys. With Alt, Ctrl or Shift held, the key is left to the
        // combo box.
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        switch (key->key())
        {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
            // Returning true afterwards consumes the key, so the combo box does not also step to
            // the next entry.
            _field->showPopup();
            return true;
        default:
            return false;
        }
    }

private:
    QComboBox* _field;
};

} // namespace

// The order matters: the draft is settled first, because _buildForm() reads title, documents,
// delivery option and cover from it, and _refresh() comes last, because it fills fields that the
// form has created.
CreateJobTab::CreateJobTab(AppContext app, QString pdfPath, QWidget* parent)
    : QWidget(parent), _app(std::move(app)), _pdfPath(std::move(pdfPath)), _clock(std::make_shared<SystemClock>())
{
    setObjectName(QStringLiteral("createJobTab"));
    // A draft supplied by the application outlives this tab and carries the job over to the next
    // one. Without it the tab owns a draft of its own, and the job ends with the tab. The other
    // methods use _draft and need not know which it is.
    if (_app.draft)
    {
        _draft = _app.draft;
    }
    else
    {
        _ownDraft = std::make_unique<JobDraft>();
        _draft = _ownDraft.get();
    }
    // A job begun earlier in this run is taken up; otherwise the title comes from the document's name.
    const bool resumed = _draft->started;
    // Read before the flag is set, since it is needed again below to decide whether recipients and
    // entry text are restored.
    if (!resumed)
    {
        _draft->started = true;
        _draft->title = _app.inputFile->documentName().value_or(QString());
    }
    // Pickers left open by the tab before are gone with it.
    if (_draft->deliveryOption == DeliveryOption::select)
        _draft->deliveryOption = DeliveryOption::now;
    _pages = new QStackedLayout(this);

    _missingAccount =
        plainLabel(QStringLiteral("Bitte konfiguieren Sie Ihr Brevimo-Konto unter \"Konfiguration\"!"), this);
    _missingAccount->setObjectName(QStringLiteral("missingAccountHint"));
    _missingAccount->setAlignment(Qt::AlignCenter);
    _missingAccount->setWordWrap(true);
    _missingAccount->setProperty("role", QStringLiteral("fieldError"));
    _pages->addWidget(_missingAccount);

    // The documents of a draft taken up stay, as long as they are this window's document's.
    if (_draft->documents.isEmpty() || _draft->documents.first().path != _pdfPath)
        _draft->documents = {{_pdfPath, std::nullopt}};
    setAcceptDrops(true);
    _form = _buildForm();
    _pages->addWidget(_form);

    if (resumed)
    {
        // Restored before the connections below exist, so that filling the form does not write
        // back into the draft it is being read from.
        _recipients->setRecipients(_draft->recipients);
        _recipients->entryField()->setText(_draft->entryText);
    }
    connect(_recipients, &RecipientsForm::recipientsChanged, this, &CreateJobTab::_keepRecipients);
    connect(_recipients->entryField(), &QLineEdit::textChanged, this,
            [this](const QString& text) { _draft->entryText = text; });

    // Accounts can be added, renamed or removed while the tab is open; each change goes through
    // the same path as the first display.
    connect(_app.config, &Config::changed, this, &CreateJobTab::_refresh);
    _refresh();
    runDetached(_reportMissingDocument());
}

CreateJobTab::~CreateJobTab() = default;

// Takes effect for times read from now on. A send time already in the draft is not recalculated.
void CreateJobTab::setClock(std::shared_ptr<const Clock> clock)
{
    _clock = std::move(clock);
}

// In local time, as the pickers also build the send time they return in local time.
QDateTime CreateJobTab::_now() const
{
    return _clock->now().toLocalTime();
}

// Empty when no account is selected. The recipients form gets this as a function and not as a
// value, so it sees the account chosen at the moment it asks.
QString CreateJobTab::_accountKey() const
{
    return _draft->selectedAccount ? _draft->selectedAccount->apiKey() : QString();
}

void CreateJobTab::_keepRecipients()
{
    _draft->recipients = _recipients->recipients();
}

// Creates the parts from top to bottom and wires them together. The recipients form and the job
// data fields must exist before the submit button is first updated and the tab order is set, as
// both use them.
QWidget* CreateJobTab::_buildForm()
{
    auto* form = new QWidget(this);
    form->setObjectName(QStringLiteral("createJobForm"));
    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* columns = new QHBoxLayout;
    columns->setSpacing(16);
    auto* left = new QVBoxLayout;
    left->setSpacing(0);
    left->addWidget(_buildJobDataForm(form));
    left->addSpacing(12);
    _documents = new JobDocumentsPanel(_app, _draft, form);
    left->addWidget(_documents);
    left->addSpacing(12);
    _recipients = new RecipientsForm(
        _app, [this] { return _accountKey(); }, form);
    left->addWidget(_recipients, 1);
    columns->addLayout(left, 3);
    // Kept because _rebuildPreview() later swaps the preview inside this layout.
    _columns = columns;
    _preview = new SmallPreview(_app, _pdfPath, form);
    columns->addWidget(_preview, 2);
    // Collects quick changes into one rebuild: each change restarts the 300 ms. Changes at 0, 100
    // and 250 ms lead to a single rebuild at 550 ms.
    _previewTimer = new QTimer(this);
    _previewTimer->setSingleShot(true);
    _previewTimer->setInterval(300);
    connect(_previewTimer, &QTimer::timeout, this, [this] { runDetached(_rebuildPreview()); });
    connect(_documents, &JobDocumentsPanel::documentsChanged, this, &CreateJobTab::_schedulePreview);
    connect(_documents, &JobDocumentsPanel::coverChanged, this, &CreateJobTab::_schedulePreview);
    // The cover counts the pages; the documents' own pages are in the preview already.
    connect(_documents, &JobDocumentsPanel::pagesCounted, this, [this] {
        if (_draft->cover)
            _schedulePreview();
    });
    // The cover lists the recipients.
    connect(_recipients, &RecipientsForm::recipientsChanged, this, [this] {
        if (_draft->cover)
            _schedulePreview();
    });
    // The preview created above shows only the window's own document. A draft with more documents
    // or a cover needs a rebuild to show them.
    if (_draft->documents.size() > 1 || _draft->cover)
        _schedulePreview();
    layout->addLayout(columns, 1);

    auto* divider = new QFrame(form);
    divider->setObjectName(QStringLiteral("createJobDivider"));
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setStyleSheet(Theme::sheet(QStringLiteral("color: {divider};")));
    layout->addWidget(divider);

    _submitButton = new QPushButton(QStringLiteral("Auftrag einplanen"), form);
    _submitButton->setObjectName(QStringLiteral("submitJobButton"));
    _submitButton->setAccessibleName(_submitButton->text());
    _submitButton->setProperty("role", QStringLiteral("primary"));
    _submitButton->setStyleSheet(
        Theme::sheet(QStringLiteral("QPushButton:disabled { color: {disabledText}; background: {divider}; }")));
    layout->addWidget(_submitButton, 0, Qt::AlignHCenter);
    connect(_submitButton, &QPushButton::clicked, this, [this] { runDetached(_submit()); });
    connect(_recipients, &RecipientsForm::recipientsChanged, this, &CreateJobTab::_updateSubmitButton);
    _updateSubmitButton();

    // Title, send time, then the recipient entry; the account field, when shown, comes before them.
    setTabOrder(_accountField, _titleField);
    setTabOrder(_titleField, _deliveryField);
    setTabOrder(_deliveryField, _recipients->entryField());
    return form;
}

QWidget* CreateJobTab::_buildJobDataForm(QWidget* parent)
{
    auto* section = new QWidget(parent);
    section->setObjectName(QStringLiteral("jobDataForm"));
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* heading = plainLabel(QStringLiteral("Auftragsdaten"), section);
    heading->setObjectName(QStringLiteral("jobDataHeading"));
    Theme::useTitleFont(heading);
    layout->addWidget(heading);
    layout->addSpacing(8);

    _accountGone = new QLabel(ResendPlan::accountGoneText, section);
    _accountGone->setObjectName(QStringLiteral("accountGoneHint"));
    _accountGone->setTextFormat(Qt::PlainText);
    _accountGone->setWordWrap(true);
    _accountGone->setProperty("role", QStringLiteral("fieldError"));
    _accountGone->setContentsMargins(0, 0, 0, 8);
    _accountGone->hide();
    layout->addWidget(_accountGone);

    _accountField = new QComboBox(section);
    _accountField->setObjectName(QStringLiteral("accountField"));
    _accountRow = new LabelledField(QStringLiteral("Brevimo-Konto"), _accountField, section);
    _accountRow->setObjectName(QStringLiteral("accountRow"));
    _accountRow->setContentsMargins(0, 0, 0, 8);
    layout->addWidget(_accountRow);
    // Unlike currentIndexChanged, activated comes only from a choice of the user, so refilling the
    // list in _showAccounts() does not count as choosing an account.
    connect(_accountField, &QComboBox::activated, this, &CreateJobTab::_accountChosen);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    _titleField = new QLineEdit(section);
    _titleField->setObjectName(QStringLiteral("titleField"));
    _titleField->setText(_draft->title);
    connect(_titleField, &QLineEdit::textChanged, this, [this](const QString& text) { _draft->title = text; });
    row->addWidget(new LabelledField(QStringLiteral("Titel"), _titleField, section), 1);
    connect(_titleField, &QLineEdit::returnPressed, this, [this] { _deliveryField->setFocus(Qt::TabFocusReason); });

    _deliveryField = new QComboBox(section);
    _deliveryField->setObjectName(QStringLiteral("deliveryField"));
    row->addWidget(new LabelledField(deliveryLabel, _deliveryField, section), 1);
    // Here too only the user's choice counts: _showDeliveryOptions() sets the index itself and
    // must not open the pickers by doing so.
    connect(_deliveryField, &QComboBox::activated, this, &CreateJobTab::_deliveryOptionChosen);
    _deliveryField->installEventFilter(new OpensListOnStepKeys(_deliveryField));
    _showDeliveryOptions();

    layout->addLayout(row);

    // The job's cost centre: the account's, unless this job names its own.
    _costCenterField = new QLineEdit(section);
    _costCenterField->setObjectName(QStringLiteral("costCenterField"));
    auto* costCenter = new LabelledField(QStringLiteral("Kostenstelle"), _costCenterField, section);
    costCenter->setContentsMargins(0, 8, 0, 0);
    layout->addWidget(costCenter);
    // textEdited and not textChanged: the text that _showCostCenter() sets for the account must
    // not be recorded as the job's own, or the field would no longer follow a change of account.
    connect(_costCenterField, &QLineEdit::textEdited, this, [this](const QString& text) { _draft->costCenter = text; });
    return section;
}

void CreateJobTab::_showCostCenter()
{
    // An absent value follows the account, while an empty one is the job's own choice. If the
    // account has "100" and the user clears the field, the draft holds an empty text, and "100"
    // does not come back when the account changes.
    const QString text =
        _draft->costCenter.value_or(_draft->selectedAccount ? _draft->selectedAccount->sender().costCenter : QString());
    // While the user types, the draft already equals the field. Setting the same text again would
    // move the cursor to the end and drop the undo history.
    if (_costCenterField->text() != text)
        _costCenterField->setText(text);
}

void CreateJobTab::_schedulePreview()
{
    _previewTimer->start();
}

// Writes the cover as a PDF into a temporary folder and gives its path, or nothing when the folder
// or the file could not be made. The folder is created for the first cover and removed with the
// tab. The caller chooses the date, because the preview and the submission use different ones.
QCoro::Task<std::optional<QString>> CreateJobTab::_makeCover(QDateTime date)
{
    if (!_coverFolder)
        _coverFolder = std::make_unique<QTemporaryDir>();
    QList<std::optional<int>> pages;
    for (const JobDraft::Document& document : std::as_const(_draft->documents))
        pages.append(document.pages);
    const CoverPage::Content content = CoverPage::contentFor(_draft->selectedAccount.get(), _recipients->recipients(),
                                                             date, pages, _draft->coverSubject, _draft->coverMessage);
    // Each cover gets a new number, such as Deckblatt-1.pdf and then Deckblatt-2.pdf, so that one
    // still shown in the preview or being sent is not overwritten.
    const QString path = _coverFolder->filePath(u"Deckblatt-"_s % QString::number(++_covers) % u".pdf");
    if (!_coverFolder->isValid())
    {
        Log::w(u"no folder for the cover page: " % _coverFolder->errorString());
        co_return std::nullopt;
    }
    // Content and path are captured by value, so the worker thread touches no member of the tab. A
    // failure is logged there and comes back as false.
    QFuture<bool> making = QtConcurrent::run([content, path] {
        try
        {
            CoverPage::save(content, path);
            return true;
        }
        catch (const Exception& failure)
        {
            Log::w(u"cover page not made: " % failure.message());
            return false;
        }
    });
    // The tab may be gone after this wait. From here on only local variables are used, so no check
    // is needed here; the callers make their own.
    const bool made = co_await making;
    // (Not a conditional expression in co_return: GCC 12 builds those wrongly in coroutines.)
    std::optional<QString> cover;
    if (made)
        cover = path;
    co_return cover;
}

// Builds a new preview widget for the present list of files and puts it in the place of the old
// one.
QCoro::Task<void> CreateJobTab::_rebuildPreview()
{
    QPointer<CreateJobTab> self(this);
    // Lets a later rebuild overtake an earlier one that is still waiting for its cover. If build 1
    // waits while build 2 starts, the counter stands at 2, and build 1 ends without replacing
    // anything.
    const int build = ++_previewBuilds;
    QStringList paths;
    if (_draft->cover)
    {
        const QDateTime date =
            _draft->deliveryOption == DeliveryOption::selected && _draft->sendTime ? *_draft->sendTime : _now();
        const std::optional<QString> cover = co_await _makeCover(date);
        if (!self || build != _previewBuilds)
            co_return;
        // Without a cover the preview still shows the documents; only the submission stops when
        // the cover cannot be made.
        if (cover)
            paths << *cover;
    }
    for (const JobDraft::Document& document : std::as_const(_draft->documents))
        paths << document.path;
    auto* preview = new SmallPreview(_app, paths, _form);
    // The layout's item of the old preview is handed back, ours to delete.
    delete _columns->replaceWidget(_preview, preview);
    // Deleted by the event loop and not at once, since events for the old preview may still be
    // under way.
    _preview->deleteLater();
    _preview = preview;
    _preview->show();
}

QCoro::Task<bool> CreateJobTab::addDocument(QString path)
{
    const bool added = co_await _documents->addDocument(std::move(path));
    co_return added;
}

void CreateJobTab::dragEnterEvent(QDragEnterEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    // The drop is taken as a whole or not at all: one web link or one file without the .pdf ending
    // refuses the others too. While a job is being submitted nothing is accepted, as the documents
    // are already being collected.
    if (!_busy && !urls.isEmpty() && std::all_of(urls.begin(), urls.end(), [](const QUrl& url) {
            return url.isLocalFile() && url.toLocalFile().endsWith(u".pdf"_s, Qt::CaseInsensitive);
        }))
        event->acceptProposedAction();
}

void CreateJobTab::dropEvent(QDropEvent* event)
{
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        paths << url.toLocalFile();
    event->acceptProposedAction();
    // The lambda captures nothing: its closure is gone after this statement, while the coroutine
    // may run on. Its parameters are copied into the coroutine's frame and stay valid.
    runDetached([](QPointer<CreateJobTab> self, QStringList paths) -> QCoro::Task<void> {
        for (const QString& path : paths)
        {
            if (!self)
                co_return;
            // One after the other, so the documents join the job in the order of the drop.
            co_await self->addDocument(path);
        }
    }(this, paths));
}

// Switches between the hint and the form. The form stays built behind the hint, so entries survive
// a time without a configured account.
void CreateJobTab::_refresh()
{
    if (!_app.config->isDefaultAccountConfigured())
    {
        _pages->setCurrentWidget(_missingAccount);
        return;
    }
    const QList<ApiAccountPtr>& accounts = _app.config->apiAccounts();
    // Accounts are told apart by identity: an account that was removed falls back to the first, even when
    // another one now bears its name or key.
    if (!_draft->selectedAccount || !accounts.contains(_draft->selectedAccount))
        _draft->selectedAccount = accounts.first();
    _showAccounts();
    _showCostCenter();
    _pages->setCurrentWidget(_form);
}

void CreateJobTab::_showAccounts()
{
    const QList<ApiAccountPtr>& accounts = _app.config->apiAccounts();
    const QSignalBlocker blocker(_accountField);
    _accountField->clear();
    for (const ApiAccountPtr& account : accounts)
        _accountField->addItem(account->name());
    // _refresh() has put the selection right before this, so the account is found in the list.
    // Position and account match because the entries are added in the list's order.
    _accountField->setCurrentIndex(int(accounts.indexOf(_draft->selectedAccount)));
    // A job that sends an earlier one again shows the account it goes out with, also the only one; and
    // says so when that is not the earlier job's account any more.
    _accountRow->setVisible(accounts.size() > 1 || _draft->resendAccount);
    _accountGone->setVisible(_draft->resendAccount && !accounts.contains(_draft->resendAccount));
}

void CreateJobTab::_accountChosen(int index)
{
    const QList<ApiAccountPtr>& accounts = _app.config->apiAccounts();
    // The index belongs to the field, but the account list is read afresh here, so the two are
    // checked against each other before the access.
    if (index < 0 || index >= accounts.size())
        return;
    _draft->selectedAccount = accounts.at(index);
    _showCostCenter();
    if (_draft->cover)
        _schedulePreview();
    _titleField->setFocus(Qt::OtherFocusReason);
}

// Refills the field from the draft. Each entry carries its option as data, so the selection does
// not depend on positions. The picked time is a third entry that exists only while it is the
// chosen option: "sofort", "Versandzeit wählen", "24.12.2025 08:30".
void CreateJobTab::_showDeliveryOptions()
{
    const QSignalBlocker blocker(_deliveryField);
    _deliveryField->clear();
    _deliveryField->addItem(QStringLiteral("sofort"), int(DeliveryOption::now));
    _deliveryField->addItem(QStringLiteral("Versandzeit wählen"), int(DeliveryOption::select));
    if (_draft->deliveryOption == DeliveryOption::selected && _draft->sendTime)
        _deliveryField->addItem(_draft->sendTime->toString(sendTimeFormat), int(DeliveryOption::selected));
    _deliveryField->setCurrentIndex(_deliveryField->findData(int(_draft->deliveryOption)));
}

void CreateJobTab::_deliveryOptionChosen(int index)
{
    const auto option = DeliveryOption(_deliveryField->itemData(index).toInt());
    // Remembered before the draft changes, so that a cancelled picker can go back to it.
    const DeliveryOption earlier = _draft->deliveryOption;
    if (option == DeliveryOption::now)
        _draft->sendTime = _now();
    _draft->deliveryOption = option;
    _showDeliveryOptions();
    if (option == DeliveryOption::select)
        runDetached(_showDatePicker(earlier));
}

void CreateJobTab::_restoreDelivery(DeliveryOption earlier)
{
    // A picker cancelled keeps what was chosen before: the picked time, or "sofort".
    if (earlier == DeliveryOption::selected && _draft->sendTime)
    {
        _draft->deliveryOption = DeliveryOption::selected;
    }
    else
    {
        _draft->sendTime = _now();
        _draft->deliveryOption = DeliveryOption::now;
    }
    _showDeliveryOptions();
}

// Asks for the date and then for the time. The draft gets its new send time only after both are
// confirmed; cancelling the second picker therefore discards the date as well and brings back the
// earlier choice.
QCoro::Task<void> CreateJobTab::_showDatePicker(DeliveryOption earlier)
{
    QPointer<CreateJobTab> self(this);
    const QDateTime now = _now();
    const SendWindow window(*_clock);

    auto* calendar = new QCalendarWidget;
    calendar->setObjectName(QStringLiteral("datePicker"));
    calendar->setLocale(QLocale(QLocale::German, QLocale::Germany));
    calendar->setFirstDayOfWeek(Qt::Monday);
    calendar->setGridVisible(true);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setAccessibleName(QStringLiteral("Versanddatum"));
    calendar->setMinimumSize(340, 230);
    calendar->setDateRange(window.firstDate(), window.lastDate());
    // Days outside the window cannot be chosen; they are shown in grey so that this is seen.
    QTextCharFormat outside;
    outside.setForeground(Theme::faintText());
    // Greys 42 days on each side, starting next to the window. With a window from 10 to 20 March,
    // day 1 is 9 March on one side and 21 March on the other.
    for (int day = 1; day <= 42; ++day)
    {
        calendar->setDateTextFormat(window.firstDate().addDays(-day), outside);
        calendar->setDateTextFormat(window.lastDate().addDays(day), outside);
    }
    calendar->setSelectedDate(_draft->sendTime ? _draft->sendTime->date() : now.date());
    QPointer<QDialog> dateDialog =
        pickerDialog(this, QStringLiteral("datePickerDialog"), QStringLiteral("Versanddatum"), calendar);
    // A double click on a day, or Return, confirms the date without the detour over "OK".
    connect(calendar, &QCalendarWidget::activated, dateDialog, &QDialog::accept);
    // The pickers stand over the window; they go with the tab.
    connect(this, &QObject::destroyed, dateDialog, &QDialog::reject);
    const int dateResult = co_await awaitDialog(dateDialog);
    if (!self)
        co_return;
    if (dateResult != QDialog::Accepted || !dateDialog)
    {
        _restoreDelivery(earlier);
        co_return;
    }
    // The dialog owns the calendar, so the date is read only after the check that the dialog still
    // exists.
    const QDate date = calendar->selectedDate();

    auto* clock = new QTimeEdit;
    clock->setObjectName(QStringLiteral("timePicker"));
    clock->setLocale(QLocale(QLocale::German, QLocale::Germany));
    clock->setDisplayFormat(QStringLiteral("HH:mm"));
    clock->setAccessibleName(QStringLiteral("Uhrzeit"));
    clock->setMinimumWidth(200);
    const QTime initial = _draft->sendTime ? _draft->sendTime->time() : _now().time();
    // The field shows hours and minutes only, so hidden seconds are dropped: 14:07:53 starts as
    // 14:07.
    clock->setTime(QTime(initial.hour(), initial.minute()));
    QPointer<QDialog> timeDialog =
        pickerDialog(this, QStringLiteral("timePickerDialog"), QStringLiteral("Uhrzeit"), clock);
    connect(this, &QObject::destroyed, timeDialog, &QDialog::reject);
    const int timeResult = co_await awaitDialog(timeDialog);
    if (!self)
        co_return;
    if (timeResult != QDialog::Accepted || !timeDialog)
    {
        _restoreDelivery(earlier);
        co_return;
    }
    const QTime time = clock->time();
    _draft->sendTime = QDateTime(date, QTime(time.hour(), time.minute()), Qt::LocalTime);
    _draft->deliveryOption = DeliveryOption::selected;
    _showDeliveryOptions();
    _recipients->entryField()->setFocus(Qt::OtherFocusReason);
}

// Set for the length of a submission. Each way out of _submit() that leaves the user on this tab
// to try again has to reset it, otherwise the fields stay locked and further submissions are
// ignored.
void CreateJobTab::_setBusy(bool busy)
{
    _busy = busy;
    _titleField->setEnabled(!busy);
    _costCenterField->setEnabled(!busy);
    _documents->setBusy(busy);
}

// Follows the list of recipients alone; what _submit() additionally demands is checked there by
// validateForSubmission().
void CreateJobTab::_updateSubmitButton()
{
    _submitButton->setEnabled(!_recipients->recipients().isEmpty());
}

QCoro::Task<void> CreateJobTab::_reportMissingDocument()
{
    // Only a missing file is reported before the first paint; asking the preview for its document
    // would open an existing one at once, ahead of the main screen.
    if (QFileInfo::exists(_pdfPath))
        co_return;
    QPointer<CreateJobTab> self(this);
    // Shared ownership keeps the document alive during the wait, even when a rebuild replaces the
    // preview widget it came from.
    const std::shared_ptr<PreviewDocument> document = _preview->document();
    co_await document->waitUntilOpened();
    // Other reasons for a failed opening are not reported here; _submit() names them when the job
    // is to go out.
    if (!self || document->state() != PreviewDocument::State::Failed ||
        document->failureCause() != QPdfDocument::Error::FileNotFound)
        co_return;
    co_await showErrorDialog(this, documentRefusedText(), document->failureReason());
}

// Each step can end the submission, and the job reaches the sender only after all of them. Where
// the tab stays in use, the loading dialog is closed and the busy state lifted before an error is
// shown.
QCoro::Task<void> CreateJobTab::_submit()
{
    QPointer<CreateJobTab> self(this);
    // The busy flag is tested first, so a second click during a running submission neither
    // validates again nor sends the job twice.
    if (_busy || !_recipients->validateForSubmission())
        co_return;
    const QString title = _titleField->text();
    _draft->title = title;
    _setBusy(true);
    // Closed on every way out of here, also when the tab goes away meanwhile.
    LoadingDialogGuard loading = showLoadingDialog(this, QStringLiteral("Auftrag wird eingeplant"));

    // Only a document the preview could open goes out: a file that is no PDF (or a damaged or protected
    // one) would be faxed as garbage and reported as a success.
    const std::shared_ptr<PreviewDocument> preview = _preview->document();
    co_await preview->waitUntilComplete();
    if (!self)
        co_return;
    if (preview->state() == PreviewDocument::State::Failed)
    {
        loading.close();
        _setBusy(false);
        co_await showErrorDialog(this, documentRefusedText(), preview->failureReason());
        co_return;
    }

    // "sofort" is the moment of sending, not the moment the option was chosen.
    if (_draft->deliveryOption != DeliveryOption::selected || !_draft->sendTime)
        _draft->sendTime = _now();
    const ApiAccountPtr account = _draft->selectedAccount;
    FaxJobOptions options = JobOptions::make(title, *_draft->sendTime, account->sender(), _costCenterField->text());
    // The documents in their order, a cover page (made for the send time now known) first.
    QStringList paths;
    // The three lists run in parallel, so each file must add one entry to each of them. A cover
    // and two documents, the second not counted yet, give the pages 1, 3 and an absent value.
    QStringList names;
    QList<std::optional<int>> pages;
    if (_draft->cover)
    {
        const std::optional<QString> cover = co_await _makeCover(*_draft->sendTime);
        if (!self)
            co_return;
        if (!cover)
        {
            loading.close();
            _setBusy(false);
            co_await showErrorDialog(this, QStringLiteral("Das Deckblatt kann nicht erstellt werden."));
            co_return;
        }
        paths << *cover;
        // The recorded name is the fixed one, not the numbered name of the temporary file.
        names << CoverPage::fileName;
        pages << 1;
    }
    for (const JobDraft::Document& document : std::as_const(_draft->documents))
    {
        paths << document.path;
        names << QFileInfo(document.path).fileName();
        pages << document.pages;
    }
    JobSubmission submission(std::move(options), _recipients->recipients(), paths);
    submission.setPageCounts(pages);
    submission.setDocumentNames(names);
    // The busy flag stays set once the job is out: the window takes up what follows (JobSender's
    // accepted, takeUpSentJob), which takes the tab away with the input document. The journal's failure
    // is told over the window when the tab has gone meanwhile.
    const QPointer<QWidget> window(this->window());
    QCoro::Task<SendOutcome> sending = _app.sender->send(std::move(submission), *_app.clients, _draft->selectedAccount);
    // Turns an exception from sending into a value. The failure can then be reported with
    // co_await, which C++ does not allow inside a catch block.
    const Outcome<SendOutcome> sent = co_await captured(std::move(sending));
    loading.close();
    if (!sent)
    {
        if (self)
            co_await _reportFailure(sent.failure(), sent.failureText());
        co_return;
    }
    // From here on the job has been sent. A journal failure concerns only the record of it, so the
    // busy state is not lifted, which would invite sending the job again.
    if (!sent->journalFailure)
        co_return;
    Log::w(journalFailedMessage % u' ' % *sent->journalFailure);
    if (QWidget* over = self ? self.data() : window.data())
        co_await showErrorDialog(over, journalFailedMessage, *sent->journalFailure);
}

// Unlocks the form first, so the user can correct the job and submit it again once the message is
// closed. A refused account gets the text for its code; any other failure is shown with its own
// details. The parameters come by value, as they must last through the wait.
QCoro::Task<void> CreateJobTab::_reportFailure(std::exception_ptr failure, QString failureText)
{
    _setBusy(false);
    if (const std::optional<qint64> code = refusalCode(failure))
        co_await showErrorDialog(this, accountFailureText(*code));
    else
        co_await showErrorDialog(this, QStringLiteral("Fehler beim anlegen des Auftrags."), failureText);
}
