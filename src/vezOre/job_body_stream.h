#pragma once

#include "utils/exception.h"
#include "vezOre/models/fax_job_recipient.h"

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

#include <optional>

// A document file that cannot be read, or that changed while it was read for sending. The text names
// the file by its path as given: "Die Datei {path} kann nicht gelesen werden: {reason}" or "Die Datei
// {path} wurde während des Sendens verändert."
class DocumentFileException : public Exception
{
public:
    using Exception::Exception;
};

// The body of a new job, its documents read from their files while the body is sent: the same bytes as
// JobBody::write() with those documents in that order, without ever holding a document or its Base64
// form whole. It yields the JSON before the first document, the Base64 of each file read in pieces with
// the JSON between them, then the JSON after the last; its length is known once it is open (the
// Content-Length to announce).
//
// The files stay open while the body is read. A file that ends before its size at opening, that goes on
// beyond it, or that cannot be read fails the read (read() gives -1): the body never ends early and is
// never padded, so a request announced with size() cannot go out shorter. reset() starts the body over
// (the network layer sends a request again when its connection closed before any answer byte); each
// document is read anew and has to be the same: its size is checked at once, and its bytes, as far as an
// earlier pass read them, must hash to what that pass read, or the read fails likewise. failure() then
// holds the exception to report.
class JobBodyStream : public QIODevice
{
    Q_OBJECT

public:
    // A file's bytes go into the Base64 form in pieces of this size (a multiple of 3, so that only the
    // last piece of a document can carry padding).
    static constexpr qint64 pieceBytes = 3 * 64 * 1024;

    JobBodyStream(const VezOreJson::Json& options, QString contentType, QStringList documentPaths,
                  const QList<FaxJobRecipient>& recipients, QObject* parent = nullptr);
    ~JobBodyStream() override;

    // Opens the documents (read only, sequential and unbuffered whatever `mode` says besides ReadOnly).
    // Fails with failure() set to "Die Datei {path} kann nicht gelesen werden: {reason}" for the first
    // that cannot be opened.
    bool open(OpenMode mode) override;
    void close() override;
    bool isSequential() const override { return true; }
    // The whole body's length, whatever has been read.
    qint64 size() const override { return _size; }
    qint64 bytesAvailable() const override;
    bool atEnd() const override;
    bool reset() override;

    qsizetype documentCount() const { return qsizetype(_documents.size()); }
    const QString& documentPath(qsizetype index) const;
    // The document's size at opening.
    qint64 documentSize(qsizetype index) const;
    // The SHA-256 of the document's bytes as they were read for the body; empty until the body has been
    // read past its end once.
    const QByteArray& documentSha256(qsizetype index) const;
    // Why the body could not be opened or read; absent while all is well.
    const std::optional<DocumentFileException>& failure() const { return _failure; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 maxSize) override;

private:
    struct Document;

    bool _readPiece(Document& document);
    bool _finishDocument(Document& document);
    bool _fail(const QString& text);

    // The JSON text before each document, and after the last one (one more than there are documents).
    QList<QByteArray> _texts;
    std::vector<std::unique_ptr<Document>> _documents;
    qint64 _size = 0;

    // The place in this pass over the body: the part (text 0, document 0, text 1, …) and where it began.
    qint64 _position = 0;
    qsizetype _part = 0;
    qint64 _partStart = 0;
    // The current document's piece: read, and in Base64, with how much of that is taken.
    QByteArray _piece;
    QByteArray _encoded;
    qint64 _encodedTaken = 0;

    std::optional<DocumentFileException> _failure;
};
