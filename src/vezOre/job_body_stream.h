#pragma once

#include "utils/exception.h"
#include "utils/sha256.h"
#include "vezOre/models/fax_job_recipient.h"

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QList>
#include <QString>

#include <optional>

// A document file that cannot be read, or that changed while it was read for sending. The text names
// the file by its path as given: "Die Datei {path} kann nicht gelesen werden: {reason}" or "Die Datei
// {path} wurde während des Sendens verändert."
class DocumentFileException : public Exception
{
public:
    using Exception::Exception;
};

// The body of a new job with one document, read from the document's file while the body is sent: the
// same bytes as JobBody::write() with that document, without ever holding the document or its Base64
// form whole. It yields the JSON before the document, the Base64 of the file read in pieces, then the
// JSON after it; its length is known once it is open (the Content-Length to announce).
//
// The file stays open while the body is read. A file that ends before its size at opening, that goes on
// beyond it, or that cannot be read fails the read (read() gives -1): the body never ends early and is
// never padded, so a request announced with size() cannot go out shorter. reset() starts the body over
// (the network layer sends a request again when its connection closed before any answer byte); the
// document is read anew and has to be the same: its size is checked at once, and its bytes, as far as an
// earlier pass read them, must hash to what that pass read, or the read fails likewise. failure() then
// holds the exception to report.
class JobBodyStream : public QIODevice
{
    Q_OBJECT

public:
    // The file's bytes go into the Base64 form in pieces of this size (a multiple of 3, so that only the
    // last piece can carry padding).
    static constexpr qint64 pieceBytes = 3 * 64 * 1024;

    JobBodyStream(const VezOreJson::Json& options, QString contentType, QString documentPath,
                  const QList<FaxJobRecipient>& recipients, QObject* parent = nullptr);
    ~JobBodyStream() override;

    // Opens the document (read only, sequential and unbuffered whatever `mode` says besides ReadOnly).
    // Fails with failure() set to "Die Datei {path} kann nicht gelesen werden: {reason}".
    bool open(OpenMode mode) override;
    void close() override;
    bool isSequential() const override { return true; }
    // The whole body's length, whatever has been read.
    qint64 size() const override { return _size; }
    qint64 bytesAvailable() const override;
    bool atEnd() const override;
    bool reset() override;

    const QString& documentPath() const { return _path; }
    // The document's size at opening.
    qint64 documentSize() const { return _documentSize; }
    // The SHA-256 of the document's bytes as they were read for the body; empty until the body has been
    // read to its end once.
    const QByteArray& documentSha256() const { return _sha256; }
    // Why the body could not be opened or read; absent while all is well.
    const std::optional<DocumentFileException>& failure() const { return _failure; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 maxSize) override;

private:
    qint64 _contentStart() const { return _head.size(); }
    qint64 _contentEnd() const { return _head.size() + _encodedSize; }
    bool _readPiece();
    bool _finishDocument();
    bool _fail(const QString& text);
    QString _changedText() const;
    QString _unreadableText(const QString& reason) const;

    QString _path;
    QByteArray _head;
    QByteArray _tail;
    QFile _file;
    qint64 _documentSize = 0;
    qint64 _encodedSize = 0;
    qint64 _size = 0;

    // The place in this pass over the body.
    qint64 _position = 0;
    qint64 _documentRead = 0;
    bool _documentDone = false;
    QByteArray _piece;
    QByteArray _encoded;
    qint64 _encodedTaken = 0;
    Sha256 _hash;

    // What earlier passes read of the document: its first `_checkedBytes` bytes, whose hash was
    // `_checkedHash`; `_check` hashes the same bytes of this pass.
    qint64 _checkedBytes = 0;
    QByteArray _checkedHash;
    Sha256 _check;

    QByteArray _sha256;
    std::optional<DocumentFileException> _failure;
};
