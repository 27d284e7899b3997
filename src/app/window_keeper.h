#pragma once

#include "app/my_app.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class Config;
class VezOreClientFactory;

// The program's windows, one job each: they share the process's configuration and service clients, and
// each has its own app root with its own input document, draft and overview. A document has one window
// at most; asking for it again raises that window.
//
// Documents in the inbox (the folder where the printer side leaves print jobs) belong to the program
// once taken up: such a document is deleted when its job has been submitted or its window was closed
// without sending. Documents from elsewhere are never deleted.
class WindowKeeper : public QObject
{
    Q_OBJECT

public:
    // Where a document to open comes from.
    enum class Origin
    {
        // A path the user gave (command line): never deleted.
        elsewhere,
        // A request over the session bus: an inbox document when it lies in the inbox.
        request,
        // Taken up from the inbox.
        inbox,
    };

    // `clients` has been initialised and outlives the keeper.
    WindowKeeper(VezOreClientFactory* clients, MyApp::Options options, QObject* parent = nullptr);
    ~WindowKeeper() override;

    // The inbox whose documents are taken up; none while empty.
    void setInbox(const QString& folder);
    const QString& inbox() const { return _inbox; }

    // A new window on `path` (or a plain one without a path), raised; the window already showing the
    // document when there is one, raised.
    MyApp* open(const std::optional<QString>& path, Origin origin);
    // Opens the documents that the file: URIs name, each in a window. When one of them is no local,
    // readable file, nothing is opened and the answer is the reason; empty otherwise.
    QString openUris(const QStringList& uris);
    // Raises the newest window, or opens a plain one when there is none.
    void activate();
    // Opens the inbox's waiting documents ("*.pdf" files, no hidden ones) that have no window and were
    // not dealt with yet, oldest first, one window each.
    void takeUpInbox();

    // The open windows' app roots, oldest first.
    QList<MyApp*> apps() const;

private:
    struct Window;

    Window* _windowOf(const QString& document) const;
    bool _inInbox(const QString& document) const;
    void _finish(MyApp* app, bool submitted);
    static void _raise(QWidget* window);

    VezOreClientFactory* _clients;
    MyApp::Options _options;
    std::unique_ptr<Config> _config;
    QString _inbox;
    std::vector<std::unique_ptr<Window>> _windows;
    // Inbox documents whose job is over (submitted or cancelled) though the file is still there.
    QSet<QString> _dealtWith;
};
