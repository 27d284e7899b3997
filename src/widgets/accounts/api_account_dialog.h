#pragma once

#include "providers/api_account.h"
#include "ui/app_context.h"
#include "widgets/kit/overlay_dialog.h"

#include <QCoroTask>

class LabelledField;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

// Takes a 32-character account key, asks the service whether it is valid and whose it is, and ends
// with the account: the given one with the new key, or a new one named by the service. A click beside
// it does not close it.
class ApiAccountDialog : public OverlayDialog
{
    Q_OBJECT

public:
    ApiAccountDialog(QWidget* parent, AppContext app, ApiAccountPtr account, bool isDefault);

    // Opens the dialog and, with its result, adds the new account or saves the changed one (without
    // waiting for the store).
    static QCoro::Task<void> showAsync(QWidget* context, AppContext app, ApiAccountPtr account = nullptr,
                                       bool isDefault = false);

    const ApiAccountPtr& result() const { return _result; }
    // What the account's jobs say of their sender, as entered (section "Absender"; not in the dialog of
    // the first start).
    const ApiAccount::Sender& sender() const { return _sender; }

private:
    QCoro::Task<void> _submit();
    void _setLoading(bool loading);
    void _showFieldError(const QString& text);

    AppContext _app;
    ApiAccountPtr _account;
    bool _isDefault;
    bool _loading = false;
    bool _invalidKey = false;
    ApiAccountPtr _result;
    ApiAccount::Sender _sender;
    QLineEdit* _senderName = nullptr;
    QLineEdit* _senderFax = nullptr;
    QCheckBox* _header = nullptr;
    QLineEdit* _costCenter = nullptr;
    QLineEdit* _countryCode = nullptr;
    LabelledField* _senderFaxField = nullptr;
    LabelledField* _countryCodeField = nullptr;
    QLineEdit* _field;
    LabelledField* _labelledField;
    QStackedWidget* _actions;
};
