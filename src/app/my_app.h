#pragma once

#include "ui/app_context.h"

#include <QCoroTask>
#include <QObject>
#include <QWidget>

#include <memory>
#include <optional>

class HomeScreen;
class JobDraft;
class JobSender;
class Navigator;
class LegacyKeySource;
class OverviewValues;
class SecretProtection;

// The app root of one window: owns the state of that window's job (input document, result-code messages,
// the overview values, the job being composed) and the window's navigator, whose first screen is the home
// screen; the configuration is its own or one that several windows of the process share. Closing the
// window while a composed job with recipients has not been sent asks first.
class MyApp : public QObject
{
    Q_OBJECT

public:
    // What differs between the installed program and a test run.
    struct Options
    {
        QString settingsPath;
        std::shared_ptr<SecretProtection> protection;
        std::shared_ptr<LegacyKeySource> legacyKeys;
        std::shared_ptr<SystemInfo> systemInfo;
        SystemActions systemActions;
        // What the windows' AppContext::openSendWindow does.
        std::function<void(const QString& documentPath, const JobDraft& draft)> openSendWindow;

        static Options system();
    };

    static inline const QString title = QStringLiteral("Tessaro Brevimo");
    static constexpr int windowWidth = 850;
    static constexpr int windowHeight = 640;

    // Builds the content of `window`, which the entry point has created and sets up; `clients` has been
    // initialised by it. Both outlive the app.
    MyApp(std::optional<QString> inputPath, VezOreClientFactory* clients, Options options, QWidget* window);
    // The same with the configuration `config` of the process (which outlives the app) instead of one of its
    // own; the options' store settings go unused.
    MyApp(std::optional<QString> inputPath, VezOreClientFactory* clients, Config* config, Options options,
          QWidget* window);
    ~MyApp() override;

    QWidget* window() const { return _window; }
    HomeScreen* homeScreen() const { return _home; }
    const AppContext& context() const { return _context; }

    // German for the program and for the standard controls of the toolkit.
    static void installGermanLanguage();

    static QString unsentJobQuestion();
    // The question's second line in the window of a print job.
    static QString printedDocumentDropped();

    // The window's document is a print job that goes when the window is closed: closing the window
    // before the job was sent asks first, also without recipients.
    void setPrintJob(bool printJob) { _printJob = printJob; }
    // Whether the window has shown the form of its job (not only the splash or the missing-configuration
    // screen).
    bool formReached() const;

Q_SIGNALS:
    // The job of this window has been submitted to the service.
    void jobSubmitted();
    // The window is closing (after the question about an unsent job, where there was one).
    void closing();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<void> _askBeforeClosing();

    std::unique_ptr<Config> _ownConfig;
    Config* _config;
    std::unique_ptr<InputFileProvider> _inputFile;
    std::unique_ptr<ResultCodeProvider> _resultCodes;
    std::unique_ptr<OverviewValues> _overview;
    std::unique_ptr<JobDraft> _draft;
    std::unique_ptr<JobSender> _sender;
    QWidget* _window;
    Navigator* _navigator;
    AppContext _context;
    HomeScreen* _home = nullptr;
    bool _askingBeforeClosing = false;
    bool _closeConfirmed = false;
    bool _printJob = false;
};
