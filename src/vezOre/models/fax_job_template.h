#pragma once

#include "vezOre/models/json_reading.h"

#include <QByteArray>
#include <QString>

// One document of a job to be created. It keeps the document's bytes themselves (shared, not copied) and
// writes them in Base64 only where the request body is built, so that a large document exists once as
// bytes and once as body text while it is sent, never as further Base64 or JSON copies.
class FaxJobTemplate
{
public:
    QString contentType;

    static FaxJobTemplate fromPDF(const QByteArray& bytes);
    // Takes the document's bytes as the content; written as their Base64 form (standard alphabet,
    // padded, no line breaks).
    void setEncodedContent(const QByteArray& bytes) { _document = bytes; }
    const QByteArray& document() const { return _document; }
    // The content as written: the Base64 form of the document.
    QString content() const;

    // "contentType", then "content".
    VezOreJson::Json toJson() const;

    // The written object's bytes, exactly as the compact JSON text of toJson(), appended to `out`
    // without an intermediate copy of the Base64 text; writtenSize() tells their number beforehand.
    void appendJson(QByteArray& out) const;
    qsizetype writtenSize() const;
    // The written object's text before the Base64 text of the document and after it: appendJson() writes
    // jsonBeforeContent(), the Base64 form, then jsonAfterContent().
    QByteArray jsonBeforeContent() const;
    static QByteArray jsonAfterContent();

    static qsizetype base64Size(qsizetype bytes) { return (bytes + 2) / 3 * 4; }
    // Appends the Base64 form of `bytes`, encoded in place: within the room `out` has reserved, or grown once.
    static void appendBase64(QByteArray& out, const QByteArray& bytes);

private:
    QByteArray _document;
};
