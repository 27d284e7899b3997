/*
 * Produces a job's body piece by piece from a chain of texts and Base64-encoded files, so that
 * only one piece of one file is in memory at a time. open() fixes the total size from the file
 * sizes, readData() walks the chain, and reset() rewinds it to send the body again. Hashes kept
 * across passes make sure that a repeated body has the same bytes as the one begun before. The
 * first failure sticks, and reading then yields -1 until the stream is opened anew.
 */
#include "vezOre/job_body_stream.h"

#include "utils/file_texts.h"
#include "utils/sha256.h"
#include "vezOre/job_body.h"
#include "vezOre/models/fax_job_template.h"

#include <cstring>

// One document of the body: its file, and how far this pass and earlier ones read it.
struct JobBodyStream::Document
{
    QString path;
    QFile file;
    // The size at opening, and of its Base64 form.
    qint64 size = 0;
    // Known before any content is read, which lets open() announce the body's exact length.
    qint64 encodedSize = 0;
    // Counts the file's own bytes in this pass, not Base64 characters.
    qint64 read = 0;
    // Set once this pass has found the file's end where expected and its hash in order.
    bool done = false;
    Sha256 hash;
    // What earlier passes read: the first `checkedBytes` bytes, whose hash was `checkedHash`; `check`
    // hashes the same bytes of this pass.
    qint64 checkedBytes = 0;
    QByteArray checkedHash;
    Sha256 check;
    // The hash of the last complete pass. It survives reset() for comparison and is cleared by
    // open().
    QByteArray sha256;

    QString changedText() const { return u"Die Datei " % path % u" wurde während des Sendens verändert."; }
    QString unreadableText(const QString& reason) const { return FileTexts::unreadable(path, reason); }
};

// Only prepares texts and paths; no file is touched before open(). All documents share one content
// type and hence the same leading text.
JobBodyStream::JobBodyStream(const VezOreJson::Json& options, QString contentType, QStringList documentPaths,
                             const QList<FaxJobRecipient>& recipients, QObject* parent)
    : QIODevice(parent)
{
    FaxJobTemplate document;
    document.contentType = std::move(contentType);
    const JobBody::Frame frame = JobBody::frame(options, recipients);
    const QByteArray before = document.jsonBeforeContent();
    const QByteArray after = FaxJobTemplate::jsonAfterContent();
    for (qsizetype i = 0; i < documentPaths.size(); ++i)
    {
        // The text between two documents closes one and starts the next, so n documents have n + 1
        // texts. With two documents they are: frame start and opening, closing with comma and
        // opening, closing and frame end.
        _texts.append(i == 0 ? QByteArray(frame.before + before) : QByteArray(after + ',' + before));
        auto part = std::make_unique<Document>();
        part->path = documentPaths.at(i);
        _documents.push_back(std::move(part));
    }
    _texts.append(documentPaths.isEmpty() ? QByteArray(frame.before + frame.after) : QByteArray(after + frame.after));
}

JobBodyStream::~JobBodyStream() = default;

const QString& JobBodyStream::documentPath(qsizetype index) const
{
    return _documents.at(size_t(index))->path;
}

qint64 JobBodyStream::documentSize(qsizetype index) const
{
    return _documents.at(size_t(index))->size;
}

// Empty until the document has been read to its end once since open().
const QByteArray& JobBodyStream::documentSha256(qsizetype index) const
{
    return _documents.at(size_t(index))->sha256;
}

bool JobBodyStream::open(OpenMode mode)
{
    // ReadWrite contains both flags and is refused too.
    if (isOpen() || !(mode & ReadOnly) || (mode & WriteOnly))
        return false;
    _failure.reset();
    _size = 0;
    for (const QByteArray& text : std::as_const(_texts))
        _size += text.size();
    for (const std::unique_ptr<Document>& document : _documents)
    {
        document->file.setFileName(document->path);
        if (!document->file.open(QIODevice::ReadOnly))
        {
            // The reason is taken before the files are closed, since closing clears a file's
            // error.
            const QString text = document->unreadableText(document->file.errorString());
            for (const std::unique_ptr<Document>& opened : _documents)
                opened->file.close();
            return _fail(text);
        }
        document->size = document->file.size();
        document->encodedSize = FaxJobTemplate::base64Size(document->size);
        document->read = 0;
        document->done = false;
        document->hash.reset();
        document->check.reset();
        document->checkedBytes = 0;
        document->checkedHash.clear();
        document->sha256.clear();
        _size += document->encodedSize;
    }
    _position = 0;
    _part = 0;
    _partStart = 0;
    _encoded.resize(0);
    _encodedTaken = 0;
    // Unbuffered keeps the base class from reading ahead, so _position matches what the caller has
    // really taken. The device counts as open only from here, after every file could be opened.
    return QIODevice::open(ReadOnly | Unbuffered);
}

// Sizes and hashes are kept, so they can still be asked for after closing.
void JobBodyStream::close()
{
    for (const std::unique_ptr<Document>& document : _documents)
        document->file.close();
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
    // A failed stream counts as ended as well, so the end alone doesn't prove that the body was
    // complete.
    return !isOpen() || _failure || _position >= _size;
}

bool JobBodyStream::reset()
{
    if (!isOpen() || _failure)
        return false;
    for (const std::unique_ptr<Document>& document : _documents)
    {
        // What this pass read of the document, a later pass has to read alike.
        if (!document->done && document->read > document->checkedBytes)
        {
            document->checkedBytes = document->read;
            document->checkedHash = document->hash.result();
        }
        document->hash.reset();
        document->check.reset();
        document->read = 0;
        document->done = false;
        if (!document->file.seek(0))
            return _fail(document->unreadableText(document->file.errorString()));
        // Catches a file that grew or shrank between passes before a byte of it is sent again.
        if (document->file.size() != document->size)
            return _fail(document->changedText());
    }
    _position = 0;
    _part = 0;
    _partStart = 0;
    _encoded.resize(0);
    _encodedTaken = 0;
    return true;
}

qint64 JobBodyStream::readData(char* data, qint64 maxSize)
{
    if (_failure)
        return -1;
    qint64 done = 0;
    // One call may cross several parts. With a first text of 100 bytes and a document of 8 Base64
    // characters, _partStart goes from 0 to 100 to 108.
    while (done < maxSize && _position < _size)
    {
        // Parts alternate: text 0, document 0, text 1, document 1, …, the last text.
        const bool isDocument = _part % 2 == 1;
        Document* document = isDocument ? _documents.at(size_t(_part / 2)).get() : nullptr;
        const qint64 partSize = isDocument ? document->encodedSize : qint64(_texts.at(_part / 2).size());
        const qint64 offset = _position - _partStart;
        if (offset >= partSize)
        {
            // An empty document has no piece that would have found its end.
            if (isDocument && !document->done && !_finishDocument(*document))
                return -1;
            _partStart += partSize;
            ++_part;
            _encoded.resize(0);
            _encodedTaken = 0;
            continue;
        }
        qint64 count = 0;
        if (!isDocument)
        {
            count = std::min(maxSize - done, partSize - offset);
            std::memcpy(data + done, _texts.at(_part / 2).constData() + offset, size_t(count));
        }
        else
        {
            // The next piece is read only when the last one has been handed out in full. A failure
            // returns -1 even if this call already copied bytes, so it can't pass for a short
            // read.
            if (_encodedTaken == _encoded.size() && !_readPiece(*document))
                return -1;
            count = std::min(maxSize - done, qint64(_encoded.size()) - _encodedTaken);
            std::memcpy(data + done, _encoded.constData() + _encodedTaken, size_t(count));
            _encodedTaken += count;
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

// Loads, checks and encodes the next piece. Each piece is encoded on its own, so all but the last
// must have a length divisible by 3; otherwise "=" padding would land in the middle of the
// document.
bool JobBodyStream::_readPiece(Document& document)
{
    const qint64 wanted = std::min(pieceBytes, document.size - document.read);
    _piece.resize(wanted);
    qint64 got = 0;
    // A read may deliver less than asked for, so it is repeated until the piece is full or the
    // file ends.
    while (got < wanted)
    {
        const qint64 read = document.file.read(_piece.data() + got, wanted - got);
        if (read < 0)
            return _fail(document.unreadableText(document.file.errorString()));
        if (read == 0)
            break;
        got += read;
    }
    // A file that ends early was cut while it was sent (or, read anew, is not the one sent before).
    if (got < wanted)
        return _fail(document.file.error() != QFileDevice::NoError
                         ? document.unreadableText(document.file.errorString())
                         : document.changedText());

    document.hash.addData(_piece);
    if (document.read < document.checkedBytes)
    {
        // Only bytes within the remembered prefix count. With 5 checked bytes and pieces of 3, the
        // first piece adds 3 bytes, the second only 2, and then the hashes are compared. This
        // happens before encoding, so a differing piece is not handed out.
        document.check.addData(QByteArrayView(_piece).first(std::min(wanted, document.checkedBytes - document.read)));
        if (document.read + wanted >= document.checkedBytes && document.check.result() != document.checkedHash)
            return _fail(document.changedText());
    }
    document.read += wanted;
    _encoded.resize(0);
    FaxJobTemplate::appendBase64(_encoded, _piece);
    _encodedTaken = 0;
    if (document.read == document.size)
        return _finishDocument(document);
    return true;
}

bool JobBodyStream::_finishDocument(Document& document)
{
    // The file has to end where it ended at opening.
    char beyond = 0;
    // Reading stops at the size found at opening, so only a probe for one more byte reveals that
    // the file has grown.
    const qint64 more = document.file.read(&beyond, 1);
    if (more < 0)
        return _fail(document.unreadableText(document.file.errorString()));
    if (more > 0)
        return _fail(document.changedText());
    const QByteArray sum = document.hash.result();
    // Detects content that changed between two complete passes although its size stayed the same.
    if (!document.sha256.isEmpty() && sum != document.sha256)
        return _fail(document.changedText());
    document.sha256 = sum;
    // From now on the whole document is the prefix that a later pass has to match.
    document.checkedBytes = document.size;
    document.checkedHash = sum;
    document.done = true;
    return true;
}

bool JobBodyStream::_fail(const QString& text)
{
    // Later failures keep the first one's text. The result is always false, so callers can return
    // it directly.
    if (!_failure)
        _failure.emplace(text);
    setErrorString(_failure->message());
    _encoded = QByteArray();
    return false;
}
