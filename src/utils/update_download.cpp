#include "utils/update_download.h"

#include "utils/log.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>

UpdateDownload::UpdateDownload(QString temporaryFolder, QObject* parent)
    : QObject(parent), _temporaryFolder(std::move(temporaryFolder)), _manager(std::make_unique<QNetworkAccessManager>())
{
}

UpdateDownload::~UpdateDownload()
{
    cancel();
}

QString UpdateDownload::targetPathFor(const QString& temporaryFolder, const QString& version)
{
    // Only letters, digits, ".", "-" and "_" stay; a run of dots cannot climb out of the folder.
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._-]"));
    static const QRegularExpression dots(QStringLiteral("\\.{2,}"));
    QString safe = QString(version).replace(unsafe, QStringLiteral("_")).replace(dots, QStringLiteral("_"));
    if (safe.isEmpty())
        safe = QStringLiteral("_");
    // The fixed prefix keeps the name clear of device names such as CON or NUL.
    return QDir::toNativeSeparators(QDir(temporaryFolder).filePath(u"TessaroBrevimo-" % safe % u".exe"));
}

void UpdateDownload::start(const QUrl& link, const QString& version)
{
    _version = version;
    _targetPath = targetPathFor(_temporaryFolder, version);
    Log::d(u"downloading to: " % _targetPath);
    QNetworkRequest request(link);
    _reply = _manager->get(request);
    connect(_reply, &QNetworkReply::metaDataChanged, this, &UpdateDownload::_onHeaders);
    connect(_reply, &QNetworkReply::readyRead, this, &UpdateDownload::_onPiece);
    connect(_reply, &QNetworkReply::finished, this, &UpdateDownload::_onEnd);
}

void UpdateDownload::cancel()
{
    if (_reply)
    {
        QNetworkReply* reply = _reply;
        _reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    if (_file.isOpen())
        _file.close();
    if (_state == State::preparing || _state == State::downloading)
        _setState(State::cancelled);
}

void UpdateDownload::_onHeaders()
{
    if (!_reply || _state != State::preparing)
        return;
    const QVariant status = _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return;
    _httpStatus = status.toInt();
    if (_httpStatus >= 300 && _httpStatus < 400)
        return; // a redirect: the headers of its target follow, or the end when it is not followed
    if (_httpStatus != 200)
    {
        QNetworkReply* reply = _reply;
        _reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
        _setState(State::refused);
        return;
    }
    const QVariant length = _reply->header(QNetworkRequest::ContentLengthHeader);
    _total = length.isValid() ? length.toLongLong() : 0;
    QFile::remove(_targetPath);
    _file.setFileName(_targetPath);
    if (!_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
    {
        Log::d(u"cannot write " % _targetPath % u": " % _file.errorString());
        cancel();
        _setState(State::failed);
        return;
    }
    _setState(State::downloading);
}

void UpdateDownload::_onPiece()
{
    if (!_reply || _state != State::downloading)
        return;
    const QByteArray piece = _reply->readAll();
    if (_file.write(piece) != piece.size())
    {
        cancel();
        _setState(State::failed);
        return;
    }
    _received += piece.size();
    Q_EMIT progressed();
}

void UpdateDownload::_onEnd()
{
    if (!_reply)
        return;
    _onPiece();
    QNetworkReply* reply = _reply;
    _reply = nullptr;
    reply->deleteLater();
    if (_state == State::preparing)
    {
        // The answer ended before a body was taken. A redirect that was not followed (from https down to
        // http, too many hops, no target given) is the final answer and refused like any status but 200.
        // Without any status the request itself failed: that stays silent, in the preparing state.
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid() && status.toInt() != 200)
        {
            _httpStatus = status.toInt();
            _setState(State::refused);
        }
        return;
    }
    if (_state != State::downloading)
        return;
    const bool complete = reply->error() == QNetworkReply::NoError && (_total == 0 || _received >= _total);
    if (!complete || !_file.flush())
    {
        // Also a body shorter than its announced length: the file is no complete installer.
        _file.close();
        _setState(State::failed);
        return;
    }
    _file.close();
    _received = _total;
    _setState(State::finished);
    Q_EMIT progressed();
}

void UpdateDownload::_setState(State state)
{
    _state = state;
    Q_EMIT stateChanged(state);
}
