#pragma once

#include "utils/async_task.h"
#include "vezOre/models/version_data.h"

#include <QCoroTask>
#include <QString>

#include <optional>

class VezOreClientFactory;

// The version check of the program's first window, sent as the program starts, before that window is
// built: the service's answer is on its way while the window takes shape instead of after it. The first
// splash screen takes it up; a further window asks anew. The program's entry point owns the one check for
// the run; it ends with it.
class EarlyVersionCheck
{
public:
    // Sends the check for `version` (with the factory's user-agent text: after its init()).
    EarlyVersionCheck(const VezOreClientFactory& clients, QString version);
    ~EarlyVersionCheck();
    EarlyVersionCheck(const EarlyVersionCheck&) = delete;
    EarlyVersionCheck& operator=(const EarlyVersionCheck&) = delete;

    // The check sent early, handed out once; absent when none is under way or it was taken.
    static std::optional<QCoro::Task<Outcome<VersionData>>> take();

private:
    std::optional<QCoro::Task<Outcome<VersionData>>> _check;
};
