#pragma once

#include "providers/api_account.h"

// News for the job overview that live for the run only: the account a job was just sent with, and
// whether the overview shows the success line or the introduction. The overview reads them each time
// it is laid out.
struct OverviewValues
{
    ApiAccountPtr pendingOverviewAccount;
    bool showJobCreated = false;
    bool showIntroduction = false;
};
