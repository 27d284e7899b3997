#pragma once

#include <QFile>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

// Fetches an update installer into the temporary folder, piece by piece, and reports its progress.
// A plain GET without the program's headers; the file is "TessaroBrevimo-{version}.exe" directly in the
// temporary folder, replacing an earlier download of the same version.
class UpdateDownload : public QObject
{
    Q_OBJECT

public:
    enum class State
    {
        preparing,   // waiting for the answer's status and headers
        downloading, // pieces arrive
        finished,    // the whole installer is written and the file closed
        failed,      // the transfer broke off; the partial file stays until the next download
        refused,     // the final answer had a status other than 200 (also a redirect not followed); nothing
                     // was written
        cancelled,
    };
    Q_ENUM(State)

    explicit UpdateDownload(QString temporaryFolder, QObject* parent = nullptr);
    ~UpdateDownload() override;

    void start(const QUrl& link, const QString& version);
    // Stops the transfer and closes the file; nothing more is reported.
    void cancel();

    State state() const { return _state; }
    // The announced size, 0 while unknown or when the answer announces none.
    qint64 total() const { return _total; }
    qint64 received() const { return _received; }
    int httpStatus() const { return _httpStatus; }
    const QString& targetPath() const { return _targetPath; }

    // The installer's path for a version text: never outside `temporaryFolder`, whatever the text holds
    // (separators, "..", drive letters and device names are made harmless).
    static QString targetPathFor(const QString& temporaryFolder, const QString& version);

Q_SIGNALS:
    void progressed();
    void stateChanged(UpdateDownload::State state);

private:
    void _onHeaders();
    void _onPiece();
    void _onEnd();
    void _setState(State state);

    QString _temporaryFolder;
    QString _version;
    std::unique_ptr<QNetworkAccessManager> _manager;
    QPointer<QNetworkReply> _reply;
    QFile _file;
    State _state = State::preparing;
    qint64 _total = 0;
    qint64 _received = 0;
    int _httpStatus = 0;
    QString _targetPath;
};
