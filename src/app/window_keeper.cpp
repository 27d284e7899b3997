#include "app/window_keeper.h"

#include "app/window_setup.h"
#include "providers/config.h"
#include "providers/input_file_provider.h"
#include "ui/async.h"
#include "ui/job_draft.h"
#include "utils/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <algorithm>

using namespace Qt::StringLiterals;

struct WindowKeeper::Window
{
    std::unique_ptr<QWidget> widget;
    std::unique_ptr<MyApp> app;
    // The document's canonical path; empty for a plain window and once the job is over.
    QString document;
    InboxOwner::Ownership ownership = InboxOwner::Ownership::none;
    bool closing = false;
};

WindowKeeper::WindowKeeper(VezOreClientFactory* clients, MyApp::Options options, QObject* parent)
    : QObject(parent), _clients(clients), _options(std::move(options)),
      _config(std::make_unique<Config>(_options.settingsPath, _options.protection, _options.legacyKeys))
{
    _options.openSendWindow = [this](const QString& path, const JobDraft& draft) { openDraft(path, draft); };
}

WindowKeeper::~WindowKeeper()
{
    // Each app root before its window, all before the configuration. A fetched document whose window is
    // still open ends with it.
    for (const std::unique_ptr<Window>& window : _windows)
    {
        window->app.reset();
        InboxOwner::programEnds(window->document, window->ownership);
    }
    _windows.clear();
}

void WindowKeeper::setInboxes(const QStringList& folders)
{
    _inboxes.setFolders(folders);
}

QList<MyApp*> WindowKeeper::apps() const
{
    QList<MyApp*> apps;
    for (const std::unique_ptr<Window>& window : _windows)
        if (!window->closing)
            apps.append(window->app.get());
    return apps;
}

WindowKeeper::Window* WindowKeeper::_windowOf(const QString& document) const
{
    for (const std::unique_ptr<Window>& window : _windows)
        if (!window->closing && !document.isEmpty() && window->document == document)
            return window.get();
    return nullptr;
}

MyApp* WindowKeeper::open(const std::optional<QString>& path, Origin origin)
{
    return _open(path, origin, nullptr);
}

MyApp* WindowKeeper::openDraft(const QString& path, const JobDraft& draft)
{
    return _open(path, Origin::fetched, &draft);
}

MyApp* WindowKeeper::_open(const std::optional<QString>& path, Origin origin, const JobDraft* draft)
{
    const QString document = path ? QFileInfo(*path).canonicalFilePath() : QString();
    if (Window* existing = _windowOf(document))
    {
        _raise(existing->widget.get());
        return existing->app.get();
    }
    auto window = std::make_unique<Window>();
    window->widget = std::make_unique<QWidget>();
    window->app = std::make_unique<MyApp>(path, _clients, _config.get(), _options, window->widget.get());
    window->document = document;
    // A print job's window names the printed document.
    if (const std::optional<QString> name = path ? InputFileProvider::documentNameOf(*path) : std::nullopt)
        window->widget->setWindowTitle(MyApp::title + u" – "_s + *name);
    window->ownership = _inboxes.ownershipOf(document, origin);
    MyApp* app = window->app.get();
    app->setPrintJob(window->ownership == InboxOwner::Ownership::printed);
    // The composed job is in place before the window builds its tab, which takes it up from there.
    if (draft)
        *app->context().draft = *draft;
    connect(app, &MyApp::jobSubmitted, this, [this, app] { _finish(app, true); });
    connect(app, &MyApp::closing, this, [this, app] { _finish(app, false); });
    QWidget* widget = window->widget.get();
    _windows.push_back(std::move(window));
    runDetached(setUpWindow(widget));
    return app;
}

void WindowKeeper::_finish(MyApp* app, bool submitted)
{
    const auto found = std::find_if(_windows.begin(), _windows.end(),
                                    [app](const std::unique_ptr<Window>& window) { return window->app.get() == app; });
    if (found == _windows.end())
        return;
    Window& window = **found;
    // The job is over: sent, or dropped by the user closing its window. A window closed before it showed
    // the job's form leaves a printed document for the next start.
    if (submitted || app->formReached())
        _inboxes.jobOver(window.document, window.ownership);
    else
        _inboxes.leave(window.document, window.ownership);
    // A job once over leaves the window; the same path later is a new document.
    window.document.clear();
    if (submitted || window.closing)
        return;
    window.closing = true;
    // The window is in the middle of its close event: it goes once that is over.
    QTimer::singleShot(0, this, [this, app] {
        const auto closed = std::find_if(_windows.begin(), _windows.end(),
                                         [app](const std::unique_ptr<Window>& w) { return w->app.get() == app; });
        if (closed == _windows.end())
            return;
        std::unique_ptr<Window> gone = std::move(*closed);
        _windows.erase(closed);
        gone->app.reset();
    });
}

QString WindowKeeper::openUris(const QStringList& uris)
{
    QStringList paths;
    for (const QString& uri : uris)
    {
        const QUrl url(uri, QUrl::StrictMode);
        const QFileInfo file(url.isLocalFile() ? url.toLocalFile() : QString());
        if (!url.isValid() || !url.isLocalFile() || !url.host().isEmpty() || !file.isFile() || !file.isReadable())
            return u"Kein lesbares lokales Dokument: %1"_s.arg(uri);
        paths.append(file.absoluteFilePath());
    }
    for (const QString& path : paths)
        open(path, Origin::request);
    return {};
}

void WindowKeeper::activate()
{
    for (auto window = _windows.rbegin(); window != _windows.rend(); ++window)
        if (!(*window)->closing)
        {
            _raise((*window)->widget.get());
            return;
        }
    open(std::nullopt, Origin::elsewhere);
}

void WindowKeeper::takeUpInbox()
{
    for (const QString& document : _inboxes.waiting())
        if (!_windowOf(document))
            open(document, Origin::inbox);
}

void WindowKeeper::_raise(QWidget* window)
{
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}
