#pragma once

#include "ui/system_actions.h"

#include <QString>

#include <functional>
#include <memory>

class Config;
class InputFileProvider;
class JobDraft;
class JobSender;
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
    // Sends the job composed on "Versenden"; what the window does once the service has accepted it is
    // connected to it (takeUpSentJob), so that it happens also when the tab went meanwhile.
    JobSender* sender = nullptr;
    // Called once the job composed on "Versenden" has been submitted to the service.
    std::function<void()> jobSubmitted;
    // Opens a new send window on the document at `documentPath` with the job `draft` composed. The
    // document becomes the program's: it is deleted when that window's job is over (submitted or the window
    // closed). Not set where the program keeps no further windows.
    std::function<void(const QString& documentPath, const JobDraft& draft)> openSendWindow;
};
