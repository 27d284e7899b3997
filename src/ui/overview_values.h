#pragma once

#include "providers/api_account.h"

#include <QObject>

// News for the job overview that live for the run only: the account a job was just sent with, and
// whether the overview shows the success line or the introduction. The overview lays itself out anew
// whenever one of them changes (changed()), and reads them each time it is laid out.
class OverviewValues : public QObject
{
    Q_OBJECT

public:
    explicit OverviewValues(QObject* parent = nullptr) : QObject(parent) {}

    const ApiAccountPtr& pendingOverviewAccount() const { return _pendingOverviewAccount; }
    void setPendingOverviewAccount(ApiAccountPtr account);
    // Returns the pending account and clears it (announced as a change only when one was set).
    ApiAccountPtr takePendingOverviewAccount();

    bool showJobCreated() const { return _showJobCreated; }
    void setShowJobCreated(bool show);

    bool showIntroduction() const { return _showIntroduction; }
    void setShowIntroduction(bool show);

    // Back to the start of the run: nothing pending, no notices (announced when anything changed).
    void clear();

Q_SIGNALS:
    void changed();

private:
    ApiAccountPtr _pendingOverviewAccount;
    bool _showJobCreated = false;
    bool _showIntroduction = false;
};
