#pragma once

#include "app/inbox_owner.h"
#include "app/my_app.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class Config;
class VezOreClientFactory;

// The program's windows, one job each: they share the process's configuration and service clients, and
// each has its own app root with its own input document, draft and overview. A document has one window
// at most; asking for it again raises that window. What becomes of a window's document when its job is
// over is the InboxOwner's to decide.
class WindowKeeper : public QObject
{
    Q_OBJECT

public:
    using Origin = InboxOwner::Origin;

    // `clients` has been initialised and outlives the keeper.
    WindowKeeper(VezOreClientFactory* clients, MyApp::Options options, QObject* parent = nullptr);
    ~WindowKeeper() override;

    // The inboxes whose documents are taken up, the session's first; none while empty.
    void setInboxes(const QStringList& folders);
    const InboxOwner& inboxes() const { return _inboxes; }

    // A new window on `path` (or a plain one without a path), raised; the window already showing the
    // document when there is one, raised.
    MyApp* open(const std::optional<QString>& path, Origin origin);
    // A new window on a document the program fetched (Origin::fetched), with the job `draft` composed in it.
    MyApp* openDraft(const QString& path, const JobDraft& draft);
    // Opens the documents that the file: URIs name, each in a window. When one of them is no local,
    // readable file, nothing is opened and the answer is the reason; empty otherwise.
    QString openUris(const QStringList& uris);
    // Raises the newest window, or opens a plain one when there is none.
    void activate();
    // Opens the inboxes' waiting documents that have no window and were not dealt with yet, oldest first,
    // one window each.
    void takeUpInbox();

    // The open windows' app roots, oldest first.
    QList<MyApp*> apps() const;

private:
    struct Window;

    Window* _windowOf(const QString& document) const;
    MyApp* _open(const std::optional<QString>& path, Origin origin, const JobDraft* draft);
    void _finish(MyApp* app, bool submitted);
    static void _raise(QWidget* window);

    VezOreClientFactory* _clients;
    MyApp::Options _options;
    std::unique_ptr<Config> _config;
    InboxOwner _inboxes;
    std::vector<std::unique_ptr<Window>> _windows;
};
