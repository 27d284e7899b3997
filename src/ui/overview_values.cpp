/*
 * Holds the overview's news and announces real changes only. Each value is stored before changed()
 * goes out, so a directly connected slot already reads the new state.
 */
#include "ui/overview_values.h"

void OverviewValues::setPendingOverviewAccount(ApiAccountPtr account)
{
    if (_pendingOverviewAccount == account)
        return;
    _pendingOverviewAccount = std::move(account);
    Q_EMIT changed();
}

ApiAccountPtr OverviewValues::takePendingOverviewAccount()
{
    // Emptied before the signal, so a slot that takes again gets null and causes no second signal.
    ApiAccountPtr account = std::exchange(_pendingOverviewAccount, nullptr);
    if (account)
        Q_EMIT changed();
    return account;
}

void OverviewValues::setShowJobCreated(bool show)
{
    if (_showJobCreated == show)
        return;
    _showJobCreated = show;
    Q_EMIT changed();
}

void OverviewValues::setShowIntroduction(bool show)
{
    if (_showIntroduction == show)
        return;
    _showIntroduction = show;
    Q_EMIT changed();
}

void OverviewValues::clear()
{
    // Noted before the reset, so several cleared values give one signal.
    const bool any = _pendingOverviewAccount || _showJobCreated || _showIntroduction;
    _pendingOverviewAccount = nullptr;
    _showJobCreated = false;
    _showIntroduction = false;
    if (any)
        Q_EMIT changed();
}
