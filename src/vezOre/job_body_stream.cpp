#include "vezOre/job_body_stream.h"

#include "utils/file_texts.h"
#include "vezOre/job_body.h"
#include "vezOre/models/fax_job_template.h"

#include <cstring>

JobBodyStream::JobBodyStream(const VezOreJson::Json& options, QString contentType, QString documentPath,
                             const QList<FaxJobRecipient>& recipients, QObject* parent)
    : QIODevice(parent), _path(std::move(documentPath))
{
    FaxJobTemplate document;
    document.contentType = std::move(contentType);
    const JobBody::Frame frame = JobBody::frame(options, recipients);
    _head = frame.before + document.jsonBeforeContent();
    _tail = FaxJobTemplate::jsonAfterContent() + frame.after;
}

JobBodyStream::~JobBodyStream() = default;

bool JobBodyStream::open(OpenMode mode)
{
    if (isOpen() || !(mode & ReadOnly) || (mode & WriteOnly))
        return false;
    _failure.reset();
    _file.setFileName(_path);
    if (!_file.open(QIODevice::ReadOnly))
        return _fail(_unreadableText(_file.errorString()));
    _documentSize = _file.size();
    _encodedSize = FaxJobTemplate::base64Size(_documentSize);
    _size = _head.size() + _encodedSize + _tail.size();
    _position = 0;
    _documentRead = 0;
    _documentDone = false;
    _encoded.resize(0);
    _encodedTaken = 0;
    _hash.reset();
    _check.reset();
    _checkedBytes = 0;
    _checkedHash.clear();
    _sha256.clear();
    return QIODevice::open(ReadOnly | Unbuffered);
}

void JobBodyStream::close()
{
    _file.close();
    _piece = QByteArray();
    _encoded = QByteArray();
    QIODevice::close();
}

qint64 JobBodyStream::bytesAvailable() const
{
    return (isOpen() && !_failure ? _size - _position : 0) + QIODevice::bytesAvailable();
}

bool JobBodyStream::atEnd() const
{
    return !isOpen() || _failure || _position >= _size;
}

bool JobBodyStream::reset()
{
    if (!isOpen() || _failure)
        return false;
    // What this pass read of the document, a later pass has to read alike.
    if (!_documentDone && _documentRead > _checkedBytes)
    {
        _checkedBytes = _documentRead;
        _checkedHash = _hash.result();
    }
    _hash.reset();
    _check.reset();
    _position = 0;
    _documentRead = 0;
    _documentDone = false;
    _encoded.resize(0);
    _encodedTaken = 0;
    if (!_file.seek(0))
        return _fail(_unreadableText(_file.errorString()));
    if (_file.size() != _documentSize)
        return _fail(_changedText());
    return true;
}

qint64 JobBodyStream::readData(char* data, qint64 maxSize)
{
    if (_failure)
        return -1;
    qint64 done = 0;
    while (done < maxSize && _position < _size)
    {
        qint64 count = 0;
        if (_position < _contentStart())
        {
            count = std::min(maxSize - done, _contentStart() - _position);
            std::memcpy(data + done, _head.constData() + _position, size_t(count));
        }
        else if (_position < _contentEnd())
        {
            if (_encodedTaken == _encoded.size() && !_readPiece())
                return -1;
            count = std::min(maxSize - done, qint64(_encoded.size()) - _encodedTaken);
            std::memcpy(data + done, _encoded.constData() + _encodedTaken, size_t(count));
            _encodedTaken += count;
        }
        else
        {
            // An empty document has no piece that would have found its end.
            if (!_documentDone && !_finishDocument())
                return -1;
            count = std::min(maxSize - done, _size - _position);
            std::memcpy(data + done, _tail.constData() + (_position - _contentEnd()), size_t(count));
        }
        done += count;
        _position += count;
    }
    // A sequential device ends with -1.
    return done == 0 && maxSize > 0 ? -1 : done;
}

qint64 JobBodyStream::writeData(const char*, qint64)
{
    return -1;
}

bool JobBodyStream::_readPiece()
{
    const qint64 wanted = std::min(pieceBytes, _documentSize - _documentRead);
    _piece.resize(wanted);
    qint64 got = 0;
    while (got < wanted)
    {
        const qint64 read = _file.read(_piece.data() + got, wanted - got);
        if (read < 0)
            return _fail(_unreadableText(_file.errorString()));
        if (read == 0)
            break;
        got += read;
    }
    // A file that ends early was cut while it was sent (or, read anew, is not the one sent before).
    if (got < wanted)
        return _fail(_file.error() != QFileDevice::NoError ? _unreadableText(_file.errorString()) : _changedText());

    _hash.addData(_piece);
    if (_documentRead < _checkedBytes)
    {
        _check.addData(QByteArrayView(_piece).first(std::min(wanted, _checkedBytes - _documentRead)));
        if (_documentRead + wanted >= _checkedBytes && _check.result() != _checkedHash)
            return _fail(_changedText());
    }
    _documentRead += wanted;
    _encoded.resize(0);
    FaxJobTemplate::appendBase64(_encoded, _piece);
    _encodedTaken = 0;
    if (_documentRead == _documentSize)
        return _finishDocument();
    return true;
}

bool JobBodyStream::_finishDocument()
{
    // The file has to end where it ended at opening.
    char beyond = 0;
    const qint64 more = _file.read(&beyond, 1);
    if (more < 0)
        return _fail(_unreadableText(_file.errorString()));
    if (more > 0)
        return _fail(_changedText());
    const QByteArray sum = _hash.result();
    if (!_sha256.isEmpty() && sum != _sha256)
        return _fail(_changedText());
    _sha256 = sum;
    _checkedBytes = _documentSize;
    _checkedHash = sum;
    _documentDone = true;
    return true;
}

bool JobBodyStream::_fail(const QString& text)
{
    if (!_failure)
        _failure.emplace(text);
    setErrorString(_failure->message());
    _encoded = QByteArray();
    return false;
}

QString JobBodyStream::_changedText() const
{
    return u"Die Datei " % _path % u" wurde während des Sendens verändert.";
}

QString JobBodyStream::_unreadableText(const QString& reason) const
{
    return FileTexts::unreadable(_path, reason);
}
