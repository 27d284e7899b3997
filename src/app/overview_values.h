#pragma once

#include "providers/api_account.h"

#include <QObject>

// News for the job overview that live for the run only: the account a job was just sent with, and
// whether the overview shows the success line or the introduction.
class OverviewValues : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    ApiAccountPtr pendingOverviewAccount;
    bool showJobCreated = false;
    bool showIntroduction = false;
};
