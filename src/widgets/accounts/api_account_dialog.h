#pragma once

#include "providers/api_account.h"
#include "ui/app_context.h"
#include "widgets/kit/overlay_dialog.h"

#include <QCoroTask>

class LabelledField;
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
    QLineEdit* _field;
    LabelledField* _labelledField;
    QStackedWidget* _actions;
};
