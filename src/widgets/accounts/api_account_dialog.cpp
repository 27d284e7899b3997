/*
 * Asks for an account key and, except at the first start, for the sender details, then hands the
 * outcome to the configuration. The constructor builds the form; the submit button and Enter in
 * the key field both start _submit, which checks the entries locally, asks the service about the
 * key and sets _result before it accepts. showAsync awaits the dialog, reads result and sender
 * from it and starts storeAccount. The dialog can disappear during an await, so both coroutines
 * hold it through a QPointer and test that before they touch it again.
 */
#include "widgets/accounts/api_account_dialog.h"

#include "providers/config.h"
#include "providers/input_file_provider.h"
#include "rules/api_key_rules.h"
#include "rules/sender_rules.h"
#include "ui/async.h"
#include "ui/overview_values.h"
#include "utils/exception.h"
#include "vezOre/client_factory.h"
#include "widgets/kit/error_dialog.h"
#include "widgets/kit/labelled_field.h"
#include "widgets/kit/labels.h"
#include "widgets/kit/progress_spinner.h"
#include "widgets/kit/theme.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
// Limits what can be typed or pasted. A shorter text still fits the field, so _submit has the
// entry checked by validateApiKeyEntry.
constexpr int keyLength = 32;
} // namespace

// A null account means that one is to be added. isDefault selects the form of the first start: it
// has its own title and an intro text, leaves out the sender section and takes precedence over a
// given account in the title.
ApiAccountDialog::ApiAccountDialog(QWidget* parent, AppContext app, ApiAccountPtr account, bool isDefault)
    : OverlayDialog(parent, false, 0.6), _app(std::move(app)), _account(std::move(account)), _isDefault(isDefault)
{
    setObjectName(QStringLiteral("apiAccountDialog"));
    auto* layout = new QVBoxLayout(card());
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(0);

    QString titleText;
    if (_isDefault)
        titleText = QStringLiteral("Autorisierungs-Schlüssel hinterlegen");
    else if (!_account)
        titleText = QStringLiteral("Neues Brevimo-Konto hinzufügen");
    else
        titleText = u'"' + _account->name() + QStringLiteral("\" bearbeiten");
    setWindowTitle(titleText);
    auto* title = plainLabel(titleText, card());
    title->setObjectName(QStringLiteral("apiAccountTitle"));
    Theme::useTitleFont(title);
    layout->addWidget(title);

    auto* form = new QWidget(card());
    form->setObjectName(QStringLiteral("apiAccountForm"));
    form->setFixedHeight(_isDefault ? 140 : 80);
    auto* formLayout = new QVBoxLayout(form);
    formLayout->setContentsMargins(0, 8, 0, 0);
    formLayout->setSpacing(2);
    if (_isDefault)
    {
        auto* intro = plainLabel(
            QStringLiteral("Bitte geben Sie hier den Autorisierungs-Schlüssel Ihres Brevimo-Kontos ein:"), form);
        intro->setObjectName(QStringLiteral("apiAccountIntro"));
        intro->setWordWrap(true);
        formLayout->addWidget(intro);
        formLayout->addSpacing(12);
    }
    _field = new QLineEdit(form);
    _field->setObjectName(QStringLiteral("apiKeyField"));
    _field->setEchoMode(QLineEdit::Password);
    _field->setMaxLength(keyLength);
    // The first-start form begins with an empty key field even if an account was given.
    if (_account && !_isDefault)
        _field->setText(_account->apiKey());
    _labelledField = new LabelledField(QStringLiteral("Autorisierungs-Schlüssel"), _field, form);
    _labelledField->errorLine()->setObjectName(QStringLiteral("apiKeyError"));
    formLayout->addWidget(_labelledField);
    formLayout->addStretch();
    layout->addWidget(form);
    layout->addSpacing(10);

    // "Absender": what the account's jobs say of their sender (not asked at the first start).
    if (!_isDefault)
    {
        // A new account starts from a default Sender. When this block is skipped, the sender
        // widgets stay null, and _submit takes a null _senderName as the sign that there is
        // nothing to read.
        const ApiAccount::Sender sender = _account ? _account->sender() : ApiAccount::Sender();
        auto* heading = plainLabel(QStringLiteral("Absender"), card());
        heading->setObjectName(QStringLiteral("senderHeading"));
        layout->addWidget(heading);
        const auto field = [this](const QString& name, const QString& text) {
            auto* made = new QLineEdit(card());
            made->setObjectName(name);
            made->setText(text);
            return made;
        };
        auto* grid = new QGridLayout;
        grid->setHorizontalSpacing(12);
        grid->setVerticalSpacing(2);
        _senderName = field(QStringLiteral("senderNameField"), sender.name);
        grid->addWidget(new LabelledField(QStringLiteral("Name"), _senderName, card()), 0, 0);
        _senderFax = field(QStringLiteral("senderFaxField"), sender.faxNumber);
        _senderFaxField = new LabelledField(QStringLiteral("Faxnummer"), _senderFax, card());
        grid->addWidget(_senderFaxField, 0, 1);
        _costCenter = field(QStringLiteral("costCenterDefaultField"), sender.costCenter);
        grid->addWidget(new LabelledField(QStringLiteral("Kostenstelle"), _costCenter, card()), 1, 0);
        _countryCode = field(QStringLiteral("countryCodeField"), sender.countryCode);
        _countryCode->setMaxLength(5);
        _countryCodeField = new LabelledField(QStringLiteral("Ländervorwahl"), _countryCode, card());
        grid->addWidget(_countryCodeField, 1, 1);
        layout->addLayout(grid);
        _header = new QCheckBox(QStringLiteral("Kopfzeile senden"), card());
        _header->setObjectName(QStringLiteral("headerCheck"));
        _header->setAccessibleName(_header->text());
        // An unset header choice and a stored "no" look the same in the box; _submit tells them
        // apart by the stored value.
        _header->setChecked(sender.header.value_or(false));
        layout->addWidget(_header);
        layout->addSpacing(10);
    }

    // Page 0 holds the buttons and page 1 the spinner, in the order of the addWidget calls below;
    // _setLoading relies on these indexes. The fixed height keeps the form from jumping when the
    // page changes.
    _actions = new QStackedWidget(card());
    _actions->setObjectName(QStringLiteral("apiAccountActions"));
    _actions->setFixedHeight(38);
    auto* buttons = new QWidget(_actions);
    auto* buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(8);
    buttonRow->addStretch();
    auto* close = new QPushButton(QStringLiteral("Schließen"), buttons);
    close->setObjectName(QStringLiteral("closeButton"));
    // In a QDialog, Enter presses an auto-default button. Enter in the key field is connected to
    // _submit below and must not close the dialog or submit a second time.
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    buttonRow->addWidget(close);
    auto* submit = new QPushButton(
        _account || _isDefault ? QStringLiteral("Übernehmen") : QStringLiteral("Konto hinzufügen"), buttons);
    submit->setObjectName(QStringLiteral("submitButton"));
    submit->setProperty("role", QStringLiteral("primary"));
    submit->setAutoDefault(false);
    connect(submit, &QPushButton::clicked, this, [this] { runDetached(_submit()); });
    buttonRow->addWidget(submit);
    buttonRow->addStretch();
    _actions->addWidget(buttons);
    auto* progress = new QWidget(_actions);
    auto* progressRow = new QHBoxLayout(progress);
    progressRow->setContentsMargins(0, 0, 0, 0);
    progressRow->addWidget(new ProgressSpinner(progress, 32), 0, Qt::AlignCenter);
    _actions->addWidget(progress);
    layout->addWidget(_actions);

    connect(_field, &QLineEdit::returnPressed, this, [this] { runDetached(_submit()); });
    // Remembered as the dialog's focus and given when it is shown.
    _field->setFocus();
}

// Locks or unlocks the form around the request to the service. Disabling the key field takes the
// focus from it, so the focus is given back when the field is enabled again.
void ApiAccountDialog::_setLoading(bool loading)
{
    _loading = loading;
    _field->setEnabled(!loading);
    _actions->setCurrentIndex(loading ? 1 : 0);
    if (!loading)
        _field->setFocus();
}

void ApiAccountDialog::_showFieldError(const QString& text)
{
    _labelledField->setError(text);
}

// Local checks come first, so an entry they refuse causes no request. After the request there are
// four ways on: a failed call closes the dialog and shows an error, a refused key or a name
// already configured leaves it open for another try, and success sets _result and accepts.
QCoro::Task<void> ApiAccountDialog::_submit()
{
    // Stops a second submission while the first still waits for the service.
    if (_loading)
        co_return;
    const QString key = _field->text();
    if (const std::optional<QString> message = validateApiKeyEntry(*_app.config, key, _account))
    {
        _showFieldError(*message);
        co_return;
    }
    if (_senderName)
    {
        const ApiAccount::Sender before = _account ? _account->sender() : ApiAccount::Sender();
        // The header starts with the stored choice. Never chosen and unchecked stays unset, so
        // opening the dialog and saving does not turn "unset" into "no"; a stored "yes" that is
        // now unchecked becomes "no".
        ApiAccount::Sender sender{_senderName->text(), _senderFax->text(), before.header, _costCenter->text(),
                                  _countryCode->text()};
        // The header line is sent as chosen once it was chosen here.
        if (_header->isChecked() || before.header)
            sender.header = _header->isChecked();
        // Normalized before the check, so the values that are checked are the ones that are kept.
        sender = SenderRules::normalized(std::move(sender));
        // Both errors are cleared first, or a field corrected since the last try would keep its
        // old message.
        _senderFaxField->setError(QString());
        _countryCodeField->setError(QString());
        if (const std::optional<SenderRules::Refusal> refusal = SenderRules::refusal(sender))
        {
            // A refusal for any field other than the fax number is shown at the country code.
            const bool fax = refusal->field == SenderRules::faxNumberField;
            (fax ? _senderFaxField : _countryCodeField)->setError(refusal->reason);
            (fax ? _senderFax : _countryCode)->setFocus();
            co_return;
        }
        // Copied before the request, so what is typed into the sender fields while it runs is not
        // part of this result.
        _sender = sender;
    }
    // Clears a message left by a local check. Once the service has refused a key, its message
    // stays visible during later checks.
    _showFieldError(_invalidKey ? QStringLiteral("Ungültiger Schlüssel") : QString());
    _setLoading(true);

    QPointer<ApiAccountDialog> self(this);
    // Read now, because the error dialog below needs the parent after this dialog has closed.
    QPointer<QWidget> context = parentWidget();
    // The account's name when the service accepts the key.
    auto validate = _app.clients->withClient(key, [](const Client& client) { return client.getValidation(); });
    // Three results are possible: the call failed (no value in the Outcome), the service refused
    // the key (a value holding an empty optional), or it accepted the key (the account's name).
    const Outcome<std::optional<QString>> validation = co_await captured(std::move(validate));
    if (!self)
        co_return;
    if (!validation)
    {
        // Closed first, so the error appears over the parent. From here on only locals are used,
        // since the dialog may be gone after the await.
        done(QDialog::Rejected);
        co_await showErrorDialog(context,
                                 QStringLiteral("Fehler beim prüfen des Schlüssels.\n"
                                                "Bitte prüfen Sie Ihre Internetverbindung."),
                                 validation.failureText());
        co_return;
    }
    const std::optional<QString>& name = *validation;
    if (!name)
    {
        _invalidKey = true;
        _setLoading(false);
        _showFieldError(QStringLiteral("Ungültiger Schlüssel"));
        co_return;
    }
    // The service names an account that is configured already: the key stays for another try.
    if (!_account && _app.config->hasApiAccount(std::nullopt, {.ignore = nullptr, .name = *name}))
    {
        _setLoading(false);
        _showFieldError(accountNameTakenText(*name));
        co_return;
    }
    if (_account)
    {
        // An existing account keeps its name; the one the service returned is used only for a new
        // account. The key is set on the account object here, before showAsync has anything
        // stored.
        _account->setApiKey(key);
        _result = _account;
    }
    else
    {
        // The introduction is turned on only at the first start, and only when no document was
        // given.
        if (_isDefault && !_app.inputFile->documentName())
            _app.overview->setShowIntroduction(true);
        _result = ApiAccount::create(*name, key);
    }
    // Comes last: showAsync reads _result and _sender once the dialog has ended.
    done(QDialog::Accepted);
}

namespace {
// The account added or changed, then what it says of its sender when that changed.
QCoro::Task<void> storeAccount(Config* config, ApiAccountPtr account, bool added,
                               std::optional<ApiAccount::Sender> sender)
{
    // The account is stored before its sender is set. If storing throws, the sender step is not
    // reached.
    QCoro::Task<void> storing = added ? config->addApiAccount(account) : config->update();
    co_await std::move(storing);
    // Skips the second write when no sender was asked for or nothing changed.
    if (sender && *sender != account->sender())
    {
        QCoro::Task<void> setting = config->setSender(account, *sender);
        co_await std::move(setting);
    }
}
} // namespace

QCoro::Task<void> ApiAccountDialog::showAsync(QWidget* context, AppContext app, ApiAccountPtr account, bool isDefault)
{
    auto* dialog = new ApiAccountDialog(context, app, account, isDefault);
    QPointer<ApiAccountDialog> guard(dialog);
    co_await awaitDialog(dialog);
    // A null result covers both a dialog closed without success and one destroyed while it was
    // open.
    const ApiAccountPtr result = guard ? guard->result() : nullptr;
    if (!result)
        co_return;
    // Stays absent at the first start; the dialog's untouched default Sender would otherwise count
    // as a change and could replace the account's own.
    std::optional<ApiAccount::Sender> sender;
    if (guard && !isDefault)
        sender = guard->sender();
    // A store that cannot be written is reported; so is an account that another process added meanwhile.
    QCoro::Task<void> store = storeAccount(app.config, result, !account, sender);
    // Not awaited, so showAsync can end while the store is still being written. storeAccount takes
    // its account and sender by value and does not depend on this frame or the dialog.
    runShowingFailure(context, std::move(store), storeChangeFailedMessage);
}
