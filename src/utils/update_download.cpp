#include "utils/update_download.h"

#include "platform/download_folder.h"
#include "utils/build_settings.h"
#include "utils/file_size.h"
#include "utils/log.h"
#include "utils/update_links.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QRegularExpression>

UpdateDownload::UpdateDownload(QString temporaryFolder, QObject* parent)
    : QObject(parent), _temporaryFolder(std::move(temporaryFolder)),
      _manager(std::make_unique<QNetworkAccessManager>()), _sizeLimit(BuildSettings::updateSizeLimit())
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

QString UpdateDownload::folderPrefix()
{
    return QStringLiteral("TessaroBrevimo-Update-");
}

void UpdateDownload::start(const QString& link, const QString& version)
{
    // As written by the service: a network path is recognised before it is read as an address.
    if (const std::optional<QString> refusal = UpdateLinks::downloadRefusal(link))
    {
        _version = version;
        Log::d(u"download address refused: " % link);
        _refuseLater(*refusal);
        return;
    }
    start(QUrl(link), version);
}

void UpdateDownload::_refuseLater(const QString& refusal)
{
    // Reported from the event loop, like every other outcome, once the caller is listening.
    QMetaObject::invokeMethod(
        this,
        [this, refusal] {
            if (_state == State::preparing)
                _refuse(refusal);
        },
        Qt::QueuedConnection);
}

void UpdateDownload::start(const QUrl& link, const QString& version)
{
    _version = version;
    if (const std::optional<QString> refusal = UpdateLinks::downloadRefusal(link))
    {
        Log::d(u"download address refused: " % link.toString());
        _refuseLater(*refusal);
        return;
    }
    QNetworkRequest request(link);
    // Each redirect is held to the rules of the address itself.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    _reply = _manager->get(request);
    connect(_reply, &QNetworkReply::metaDataChanged, this, &UpdateDownload::_onHeaders);
    connect(_reply, &QNetworkReply::readyRead, this, &UpdateDownload::_onPiece);
    connect(_reply, &QNetworkReply::finished, this, &UpdateDownload::_onEnd);
    connect(_reply, &QNetworkReply::redirected, this, &UpdateDownload::_onRedirect);
}

void UpdateDownload::_onRedirect(const QUrl& target)
{
    if (!_reply || _state != State::preparing)
        return;
    if (const std::optional<QString> refusal = UpdateLinks::downloadRefusal(target))
    {
        Log::d(u"redirect refused: " % target.toString());
        _stop();
        _refuse(*refusal);
        return;
    }
    _redirectStatus = _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QMetaObject::invokeMethod(_reply, &QNetworkReply::redirectAllowed, Qt::QueuedConnection);
}

bool UpdateDownload::_makeFolder()
{
    for (int attempt = 0; attempt < 8; ++attempt)
    {
        const QString name = folderPrefix() % QString::number(QRandomGenerator::system()->generate64(), 16);
        const QString folder = QDir(_temporaryFolder).filePath(name);
        const QString failure = DownloadFolder::makePrivate(folder);
        if (failure.isEmpty())
        {
            _folder = QDir::toNativeSeparators(folder);
            return true;
        }
        Log::d(u"cannot make " % folder % u": " % failure);
    }
    return false;
}

void UpdateDownload::_removeEarlierFolders() const
{
    // Only the user's own folders, never through a link or junction (the temporary folder may be shared),
    // and only the files directly in them: a folder holding anything else is left alone.
    const QDir temporary(_temporaryFolder);
    const QString ownName = QFileInfo(_folder).fileName();
    const QStringList earlier =
        temporary.entryList({folderPrefix() % u'*'}, QDir::Dirs | QDir::NoSymLinks | QDir::Hidden);
    for (const QString& name : earlier)
    {
        if (name == ownName || !DownloadFolder::isOwn(temporary.filePath(name)))
            continue;
        QDir folder(temporary.filePath(name));
        for (const QString& file : folder.entryList(QDir::Files | QDir::Hidden | QDir::System))
            folder.remove(file);
        if (!temporary.rmdir(name))
            Log::d(u"earlier download folder stays: " % folder.path());
    }
}

void UpdateDownload::cancel()
{
    _stop();
    if (_state == State::preparing || _state == State::downloading)
        _setState(State::cancelled);
}

void UpdateDownload::_stop()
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
}

void UpdateDownload::_onHeaders()
{
    if (!_reply || _state != State::preparing)
        return;
    const QVariant status = _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return;
    _httpStatus = status.toInt();
    // A redirect: the headers of its target follow, or the end when it is not followed. An informational
    // status (1xx, which Qt also reports between two redirects) is never the final answer either.
    if (_httpStatus < 200 || (_httpStatus >= 300 && _httpStatus < 400))
        return;
    if (_httpStatus != 200)
    {
        QNetworkReply* reply = _reply;
        _reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
        _refuse(u"HTTP Statuscode: " % QString::number(_httpStatus));
        return;
    }
    const QVariant length = _reply->header(QNetworkRequest::ContentLengthHeader);
    _total = length.isValid() ? length.toLongLong() : 0;
    if (_total > _sizeLimit)
    {
        _stop();
        _refuse(u"Das Installationsprogramm ist " % getFileSizeString(_total) % u" groß; erlaubt sind höchstens " %
                getFileSizeString(_sizeLimit) % u".");
        return;
    }
    if (!_makeFolder())
    {
        _stop();
        _setState(State::failed);
        return;
    }
    _removeEarlierFolders();
    _targetPath = targetPathFor(_folder, _version);
    Log::d(u"downloading to: " % _targetPath);
    _file.setFileName(_targetPath);
    // In a folder just made: the file cannot exist yet, and one that does is not written into.
    if (!_file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
    {
        Log::d(u"cannot write " % _targetPath % u": " % _file.errorString());
        _stop();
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
    if (_received + piece.size() > _sizeLimit)
    {
        // Larger than announced and than allowed: nothing of it stays.
        _stop();
        QFile::remove(_targetPath);
        _refuse(u"Das Installationsprogramm ist größer als " % getFileSizeString(_sizeLimit) % u".");
        return;
    }
    if (_file.write(piece) != piece.size())
    {
        _stop();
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
        int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Qt ends a redirect loop with an informational status: the redirect is the last real answer.
        if (status > 0 && status < 200 && _redirectStatus != 0)
            status = _redirectStatus;
        if (status != 0 && status != 200)
        {
            _httpStatus = status;
            _refuse(u"HTTP Statuscode: " % QString::number(_httpStatus));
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

void UpdateDownload::_refuse(const QString& refusal)
{
    _refusal = refusal;
    _setState(State::refused);
}

void UpdateDownload::_setState(State state)
{
    _state = state;
    Q_EMIT stateChanged(state);
}
