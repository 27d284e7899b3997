#pragma once

#include <QFile>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <memory>

class QLockFile;
class QNetworkAccessManager;
class QNetworkReply;

// Fetches an update installer, piece by piece, and reports its progress. A plain GET without the
// program's headers, asking for the body without content encoding, from an https address (plain http only
// from this computer and only in builds that allow it for tests), redirects held to the same rule and never
// from https down to http; the file is "TessaroBrevimo-{version}.exe" in a folder of its own that is made
// anew for each download in the temporary folder and that only the current user can open
// ("TessaroBrevimo-Update-{random}"). The folder carries a lock file for as long as this object lives; the
// folders of earlier downloads are removed, except those whose lock another running instance of the program
// holds. An installer larger than the size limit is refused. When nothing arrives for the stall limit
// (60 s), the download ends as failed.
class UpdateDownload : public QObject
{
    Q_OBJECT

public:
    enum class State
    {
        preparing,   // waiting for the answer's status and headers
        downloading, // pieces arrive
        finished,    // the whole installer is written and the file closed
        failed,      // the transfer broke off or stalled; `failure` tells why. The partial file is deleted
        refused,     // the download did not start: the address was not accepted, the request failed before
                     // an answer, the final answer had a status other than 200 (also a redirect not
                     // followed), or the installer is too large; `refusal` tells why. Nothing (or, when too
                     // large, nothing that stays) was written
        cancelled,
    };
    Q_ENUM(State)

    explicit UpdateDownload(QString temporaryFolder, QObject* parent = nullptr);
    ~UpdateDownload() override;

    // The link as the service wrote it, or as an address. A refused one is reported from the event loop.
    void start(const QString& link, const QString& version);
    void start(const QUrl& link, const QString& version);
    // Stops the transfer and closes the file; nothing more is reported.
    void cancel();

    State state() const { return _state; }
    // The announced size, 0 while unknown or when the answer announces none.
    qint64 total() const { return _total; }
    qint64 received() const { return _received; }
    int httpStatus() const { return _httpStatus; }
    // Why the download was refused, for the user ("HTTP Statuscode: 404").
    const QString& refusal() const { return _refusal; }
    // Why the transfer failed, for the user.
    const QString& failure() const { return _failure; }
    // The largest installer fetched, in bytes; the build's setting unless changed.
    void setSizeLimit(qint64 bytes) { _sizeLimit = bytes; }
    // How long the download waits for the next sign of life (the answer, a piece of the body); 60 s unless
    // changed. A change applies to the wait running.
    void setStallTimeout(std::chrono::milliseconds timeout);
    // Whether plain http from a loopback address is accepted; the build's setting unless changed before
    // start().
    void setLoopbackHttp(bool allowed) { _loopbackHttp = allowed; }
    // For tests of the screens that make their downloads themselves: every download made from now on
    // accepts plain http from a loopback address. The program never calls it.
    static void allowLoopbackHttpInTests();
    // The folder the installer is written to, once the answer has arrived.
    const QString& folder() const { return _folder; }
    const QString& targetPath() const { return _targetPath; }

    // The installer's path for a version text: never outside `temporaryFolder`, whatever the text holds
    // (separators, "..", drive letters and device names are made harmless).
    static QString targetPathFor(const QString& temporaryFolder, const QString& version);
    // The name of the download folders in the temporary folder, followed by random letters.
    static QString folderPrefix();
    // The name of the lock file in a download folder, held while the download's owner runs.
    static QString lockFileName();
    // Removes the download folders in `temporaryFolder` of earlier runs that no running process holds.
    static void removeLeftOvers(const QString& temporaryFolder);

Q_SIGNALS:
    void progressed();
    void stateChanged(UpdateDownload::State state);

private:
    void _onHeaders();
    void _onPiece();
    void _onEnd();
    void _setState(State state);
    void _refuse(const QString& refusal);
    void _refuseLater(const QString& refusal);
    // Ends the transfer, deletes the partial file with its folder and reports the failure.
    void _fail(const QString& failure);
    void _onStall();
    // Ends the transfer and closes the file, without a state of its own.
    void _stop();
    void _onRedirect(const QUrl& target);
    bool _makeFolder();

    QString _temporaryFolder;
    QString _version;
    std::unique_ptr<QNetworkAccessManager> _manager;
    QPointer<QNetworkReply> _reply;
    QUrl _address; // of the hop under way
    QFile _file;
    std::unique_ptr<QLockFile> _lock;
    QTimer _stallTimer;
    bool _loopbackHttp;
    State _state = State::preparing;
    qint64 _total = 0;
    qint64 _received = 0;
    int _httpStatus = 0;
    int _redirectStatus = 0; // the status of the last redirect followed
    qint64 _sizeLimit;
    QString _refusal;
    QString _failure;
    QString _folder;
    QString _targetPath;
};
