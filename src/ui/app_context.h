#pragma once

#include "ui/system_actions.h"

#include <functional>
#include <memory>

class Config;
class InputFileProvider;
class JobDraft;
class Navigator;
class OverviewValues;
class ResultCodeProvider;
class SystemInfo;
class VezOreClientFactory;

// What every screen may reach: the shared state that MyApp owns for the whole run, and what the program
// asks of the operating system (process end, browser, update installer), which tests replace.
struct AppContext
{
    Config* config = nullptr;
    InputFileProvider* inputFile = nullptr;
    ResultCodeProvider* resultCodes = nullptr;
    VezOreClientFactory* clients = nullptr;
    OverviewValues* overview = nullptr;
    // The job composed on "Versenden", kept across rebuilds of the main screen.
    JobDraft* draft = nullptr;
    Navigator* navigator = nullptr;
    std::shared_ptr<SystemInfo> systemInfo;
    SystemActions systemActions;
    // Called once the job composed on "Versenden" has been submitted to the service.
    std::function<void()> jobSubmitted;
};
