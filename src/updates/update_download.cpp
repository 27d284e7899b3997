#include "updates/update_download.h"

#include "platform/download_folder.h"
#include "updates/update_links.h"
#include "utils/build_settings.h"
#include "utils/file_size.h"
#include "utils/file_texts.h"
#include "utils/log.h"

#include <QDir>
#include <QLockFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <atomic>

namespace {
constexpr std::chrono::seconds defaultStallTimeout(60);
std::atomic<bool> loopbackHttpInTests{false};
} // namespace

void UpdateDownload::allowLoopbackHttpInTests()
{
    loopbackHttpInTests = true;
}

UpdateDownload::UpdateDownload(QString temporaryFolder, QObject* parent)
    : QObject(parent), _temporaryFolder(std::move(temporaryFolder)),
      _manager(std::make_unique<QNetworkAccessManager>()),
      _loopbackHttp(BuildSettings::updateLoopbackHttp() || loopbackHttpInTests),
      _sizeLimit(BuildSettings::updateSizeLimit())
{
    _stallTimer.setSingleShot(true);
    _stallTimer.setInterval(defaultStallTimeout);
    connect(&_stallTimer, &QTimer::timeout, this, &UpdateDownload::_onStall);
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

QString UpdateDownload::lockFileName()
{
    return QStringLiteral("download.lock");
}

void UpdateDownload::setStallTimeout(std::chrono::milliseconds timeout)
{
    // setInterval() restarts a running wait with the new length.
    _stallTimer.setInterval(timeout);
}

void UpdateDownload::start(const QString& link, const QString& version)
{
    // As written by the service: a network path is recognised before it is read as an address.
    if (const std::optional<QString> refusal = UpdateLinks::downloadRefusal(link, _loopbackHttp))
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
    if (const std::optional<QString> refusal = UpdateLinks::downloadRefusal(link, _loopbackHttp))
    {
        Log::d(u"download address refused: " % link.toString());
        _refuseLater(*refusal);
        return;
    }
    QNetworkRequest request(link);
    // Each redirect is held to the rules of the address itself.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    // The body as it is stored: a compressed answer would arrive longer than its announced length. (Set
    // by hand, the network layer leaves the body as it comes.)
    request.setRawHeader(QByteArrayLiteral("Accept-Encoding"), QByteArrayLiteral("identity"));
    _address = link;
    _reply = _manager->get(request);
    _stallTimer.start();
    connect(_reply, &QNetworkReply::metaDataChanged, this, &UpdateDownload::_onHeaders);
    connect(_reply, &QNetworkReply::readyRead, this, &UpdateDownload::_onPiece);
    connect(_reply, &QNetworkReply::finished, this, &UpdateDownload::_onEnd);
    connect(_reply, &QNetworkReply::redirected, this, &UpdateDownload::_onRedirect);
}

void UpdateDownload::_onRedirect(const QUrl& target)
{
    if (!_reply || _state != State::preparing)
        return;
    if (const std::optional<QString> refusal = UpdateLinks::redirectRefusal(_address, target, _loopbackHttp))
    {
        Log::d(u"redirect refused: " % target.toString());
        _stop();
        _refuse(*refusal);
        return;
    }
    _address = target;
    _stallTimer.start();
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
            _lock = DownloadFolder::lockIn(folder, lockFileName());
            if (!_lock->tryLock(0))
                Log::d(u"cannot lock " % folder);
            return true;
        }
        Log::d(u"cannot make " % folder % u": " % failure);
    }
    return false;
}

void UpdateDownload::removeLeftOvers(const QString& temporaryFolder)
{
    // A folder whose lock another running instance holds stays (its installer may be about to start).
    DownloadFolder::removeLeftOvers(temporaryFolder, folderPrefix(), lockFileName(), std::chrono::seconds(0));
}

void UpdateDownload::cancel()
{
    _stop();
    if (_state == State::preparing || _state == State::downloading)
        _setState(State::cancelled);
}

void UpdateDownload::_stop()
{
    _stallTimer.stop();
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
        _refuse(u"Im Ordner " % QDir::toNativeSeparators(_temporaryFolder) %
                u" kann kein Ordner für den Download angelegt werden.");
        return;
    }
    removeLeftOvers(_temporaryFolder);
    _targetPath = targetPathFor(_folder, _version);
    Log::d(u"downloading to: " % _targetPath);
    _file.setFileName(_targetPath);
    // In a folder just made: the file cannot exist yet, and one that does is not written into.
    if (!_file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
    {
        Log::d(u"cannot write " % _targetPath % u": " % _file.errorString());
        const QString reason = _file.errorString();
        _stop();
        _refuse(u"Die Datei " % _targetPath % u" kann nicht angelegt werden: " % reason);
        return;
    }
    _stallTimer.start();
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
        _fail(FileTexts::unwritable(_targetPath, _file.errorString()));
        return;
    }
    if (!piece.isEmpty())
        _stallTimer.start();
    _received += piece.size();
    Q_EMIT progressed();
}

void UpdateDownload::_onEnd()
{
    if (!_reply)
        return;
    _onPiece();
    // The last piece may have ended the download (too large, not written).
    if (!_reply)
        return;
    QNetworkReply* reply = _reply;
    _reply = nullptr;
    reply->deleteLater();
    if (_state == State::preparing)
    {
        // The answer ended before a body was taken. A redirect that was not followed (too many hops, no
        // target given) is the final answer and refused like any status but 200. Without any status the
        // request itself failed (no connection, a refused certificate): refused with the failure's text.
        int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Qt ends a redirect loop with an informational status: the redirect is the last real answer.
        if (status > 0 && status < 200 && _redirectStatus != 0)
            status = _redirectStatus;
        if (status != 0 && status != 200)
        {
            _httpStatus = status;
            _refuse(u"HTTP Statuscode: " % QString::number(_httpStatus));
        }
        else
        {
            _refuse(reply->errorString());
        }
        return;
    }
    if (_state != State::downloading)
        return;
    if (reply->error() != QNetworkReply::NoError)
    {
        _fail(reply->errorString());
        return;
    }
    // A connection closed before the announced length can end without an error: the file is no complete
    // installer.
    if (_total > 0 && _received < _total)
    {
        _fail(u"Der Download ist unvollständig (" % QString::number(_received) % u" von " % QString::number(_total) %
              u" Bytes).");
        return;
    }
    if (!_file.flush())
    {
        _fail(FileTexts::unwritable(_targetPath, _file.errorString()));
        return;
    }
    _stallTimer.stop();
    _file.close();
    _received = _total;
    _setState(State::finished);
    Q_EMIT progressed();
}

void UpdateDownload::_onStall()
{
    if (_state == State::preparing)
    {
        _stop();
        _refuse(QStringLiteral("Der Server hat nicht rechtzeitig geantwortet."));
    }
    else if (_state == State::downloading)
    {
        _fail(QStringLiteral("Vom Server sind zu lange keine Daten mehr angekommen."));
    }
}

void UpdateDownload::_fail(const QString& failure)
{
    _stop();
    // Nothing of a broken download stays: neither the partial file nor its folder.
    if (!_targetPath.isEmpty() && QFile::exists(_targetPath) && !QFile::remove(_targetPath))
        Log::d(u"partial download stays: " % _targetPath);
    if (_lock)
    {
        _lock->unlock();
        _lock.reset();
    }
    if (!_folder.isEmpty())
        QDir(_temporaryFolder).rmdir(QFileInfo(_folder).fileName());
    _failure = failure;
    _setState(State::failed);
}

void UpdateDownload::_refuse(const QString& refusal)
{
    _stallTimer.stop();
    _refusal = refusal;
    _setState(State::refused);
}

void UpdateDownload::_setState(State state)
{
    _state = state;
    Q_EMIT stateChanged(state);
}
