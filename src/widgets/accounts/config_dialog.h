#pragma once

#include "providers/api_account.h"
#include "ui/app_context.h"
#include "widgets/kit/overlay_dialog.h"

#include <QCoroTask>

class QVBoxLayout;

// Lists the configured accounts (the default account first) with their keys masked, adds accounts
// through the account key dialog and removes them after a confirmation. Shows every change of the
// configuration at once; a click beside it closes it.
class ConfigDialog : public OverlayDialog
{
    Q_OBJECT

public:
    ConfigDialog(QWidget* parent, AppContext app);

private:
    void _refresh();
    QWidget* _buildAccountCard(const ApiAccountPtr& account);
    QCoro::Task<void> _showRemoveApiAccount(ApiAccountPtr account);

    AppContext _app;
    QVBoxLayout* _list;
};

// Opens the accounts dialog and completes when it has been closed.
QCoro::Task<void> showConfigDialog(QWidget* context, AppContext app);
