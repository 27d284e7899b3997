#pragma once

#include "widgets/download_update_dialog.h"
#include "widgets/info_dialog.h"

#include <memory>

class Config;
class InputFileProvider;
class Navigator;
struct OverviewValues;
class ResultCodeProvider;
class SystemInfo;
class VezOreClientFactory;

// What every screen may reach: the shared state that MyApp owns for the whole run, and the system
// services (process end, browser, update installer) that tests replace.
struct AppContext
{
    Config* config = nullptr;
    InputFileProvider* inputFile = nullptr;
    ResultCodeProvider* resultCodes = nullptr;
    VezOreClientFactory* clients = nullptr;
    OverviewValues* overview = nullptr;
    Navigator* navigator = nullptr;
    std::shared_ptr<SystemInfo> systemInfo;
    UpdateEnvironment environment;

    InfoDialog::Services infoServices() const { return {config, inputFile, clients, systemInfo, environment}; }
};
