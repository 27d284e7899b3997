/*
 * Assembles one window's state objects, navigator and home screen, and guards the window's
 * closing. The constructor fills a shared context first and hands it to the screens, which work on
 * the same objects through its pointers. Close events of the window pass through eventFilter(),
 * which either announces the closing or holds the window open while a coroutine asks the user.
 * After a yes the window is closed a second time and gets through. The destructor removes the
 * widgets before the state they use.
 */
#include "app/my_app.h"

#include "app/home_screen.h"
#include "platform/legacy_key_source.h"
#include "platform/secret_protection.h"
#include "platform/system_info.h"
#include "providers/config.h"
#include "providers/input_file_provider.h"
#include "providers/result_code_provider.h"
#include "screens/preview_screen.h"
#include "sending/job_sender.h"
#include "ui/async.h"
#include "ui/job_draft.h"
#include "ui/navigator.h"
#include "ui/overview_values.h"
#include "ui/sent_job.h"
#include "utils/log.h"
#include "widgets/kit/button_keys.h"
#include "widgets/kit/icons.h"
#include "widgets/kit/message_dialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>
#include <QVBoxLayout>

MyApp::Options MyApp::Options::system()
{
    Options options;
    options.settingsPath = Config::defaultSettingsPath();
    options.protection = SecretProtection::createDefault();
    options.legacyKeys = LegacyKeySource::createDefault();
    options.systemInfo = SystemInfo::createDefault();
    options.systemActions = SystemActions::system();
    return options;
}

// The null configuration makes the other constructor create one from the options.
MyApp::MyApp(std::optional<QString> inputPath, VezOreClientFactory* clients, Options options, QWidget* window)
    : MyApp(std::move(inputPath), clients, nullptr, std::move(options), window)
{
}

// Member order matters here: _ownConfig is declared before _config, which may point to its object,
// and both come before _sender, whose journal path is derived from the configuration.
MyApp::MyApp(std::optional<QString> inputPath, VezOreClientFactory* clients, Config* config, Options options,
             QWidget* window)
    : QObject(nullptr),
      _ownConfig(config ? nullptr
                        : std::make_unique<Config>(options.settingsPath, options.protection, options.legacyKeys)),
      _config(config ? config : _ownConfig.get()),
      _inputFile(std::make_unique<InputFileProvider>(std::move(inputPath))),
      _resultCodes(std::make_unique<ResultCodeProvider>()), _overview(std::make_unique<OverviewValues>()),
      _draft(std::make_unique<JobDraft>()), _sender(std::make_unique<JobSender>(SendJournal::pathOf(_config))),
      _window(window), _navigator(new Navigator(window))
{
    ButtonKeys::install();
    _window->setObjectName(QStringLiteral("mainWindow"));
    _window->setWindowTitle(title);
    _window->setWindowIcon(QIcon(Icons::programPicture()));
    auto* layout = new QVBoxLayout(_window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_navigator);

    // HomeScreen receives the context by value, so the fields must be set before it is built
    // below; a field changed later would not reach it.
    _context.config = _config;
    _context.inputFile = _inputFile.get();
    _context.resultCodes = _resultCodes.get();
    _context.clients = clients;
    _context.overview = _overview.get();
    _context.draft = _draft.get();
    _context.navigator = _navigator;
    _context.systemInfo = std::move(options.systemInfo);
    _context.systemActions = std::move(options.systemActions);
    _context.sender = _sender.get();
    _context.jobSubmitted = [this] { Q_EMIT jobSubmitted(); };
    _context.openSendWindow = std::move(options.openSendWindow);

    connect(_sender.get(), &JobSender::accepted, this,
            [this](const JournalEntry&, const ApiAccountPtr& account) { takeUpSentJob(_context, account); });
    PreviewScreen::registerRoute(_context);

    _home = new HomeScreen(_context);
    _navigator->setHome(_home);
    _window->installEventFilter(this);
}

MyApp::~MyApp()
{
    // The screens and the dialogs over them observe the state objects: they go first.
    QList<QPointer<QWidget>> widgets;
    // Collected first, because deleting a child changes the list being walked; the guarded
    // pointers turn null when deleting one widget takes another with it.
    for (QObject* child : _window->children())
        if (child->isWidgetType())
            widgets.append(static_cast<QWidget*>(child));
    for (const QPointer<QWidget>& widget : widgets)
        delete widget.data();
}

QString MyApp::unsentJobQuestion()
{
    return QStringLiteral("Der Auftrag wurde noch nicht eingeplant. Programm trotzdem beenden?");
}

QString MyApp::printedDocumentDropped()
{
    return QStringLiteral("Das gedruckte Dokument wird verworfen.");
}

bool MyApp::formReached() const
{
    return _home && _home->formReached();
}

bool MyApp::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != _window || event->type() != QEvent::Close)
        return QObject::eventFilter(watched, event);
    // A job with recipients that was not sent is not thrown away without a word, nor is a printed
    // document once its form was shown (before that, closing leaves it for the next start).
    const bool unsent = _inputFile->inputFile().has_value();
    // A print job's window without recipients closes silently while the splash screen shows, but
    // asks once the form has been shown.
    if (_closeConfirmed || !unsent || !(_draft->hasUnsentRecipients() || (_printJob && formReached())))
    {
        Q_EMIT closing();
        return QObject::eventFilter(watched, event);
    }
    // The dialog answers later, so this close is refused now; further attempts while it is open
    // are swallowed without a second question.
    event->ignore();
    if (!_askingBeforeClosing)
        runDetached(_askBeforeClosing());
    return true;
}

QCoro::Task<void> MyApp::_askBeforeClosing()
{
    QPointer<MyApp> self(this);
    _askingBeforeClosing = true;
    const QString question = _printJob ? unsentJobQuestion() % u'\n' % printedDocumentDropped() : unsentJobQuestion();
    const bool quit = co_await showConfirmationDialog(_window, question, QStringLiteral("Abbrechen"),
                                                      QStringLiteral("Beenden"), ConfirmationDefault::cancel);
    // The app may have been destroyed while the dialog was open; its members are off limits then.
    if (!self)
        co_return;
    _askingBeforeClosing = false;
    if (!quit)
        co_return;
    // Set before close(), whose new close event runs through eventFilter() again and would
    // otherwise bring the question back.
    _closeConfirmed = true;
    _window->close();
}

void MyApp::installGermanLanguage()
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Owned by the application, since an installed translator must live as long as its texts are
    // used; if loading fails, the program goes on without it.
    auto* translator = new QTranslator(qApp);
    if (translator->load(QLocale(QLocale::German), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        Log::d(QStringLiteral("no German texts for the standard controls"));
}
