/*
 * Keeps a copy of the bytes each connection receives and cuts it into whole requests, while the
 * normal reader of the socket still gets the same bytes. The server creates a RecordingSocket for
 * each connection, the socket adds to its copy at every readyRead, and takeRequest() removes one
 * request from the front once head and body are complete. Until then the copy stays as it is, and
 * a later call parses it again from the start.
 */
#include "recording_tcp_server.h"

namespace VezOreSim {

namespace {
// The body of a chunked request starting at offset; nothing while its last chunk has not arrived.
// consumed is set to the offset after the body.
std::optional<QByteArray> dechunk(const QByteArray& data, qsizetype offset, qsizetype& consumed)
{
    QByteArray body;
    while (true)
    {
        // For "4\r\nWiki\r\n0\r\n\r\n" from offset 0, the first round takes four bytes and moves
        // to 9; the second finds size 0 and sets consumed to 14.
        const qsizetype lineEnd = data.indexOf("\r\n", offset);
        if (lineEnd < 0)
            return std::nullopt;
        QByteArray sizeText = data.mid(offset, lineEnd - offset);
        if (const qsizetype semicolon = sizeText.indexOf(';'); semicolon >= 0)
            sizeText.truncate(semicolon);
        bool ok = false;
        const qsizetype size = sizeText.trimmed().toLongLong(&ok, 16);
        if (!ok)
            return std::nullopt;
        offset = lineEnd + 2;
        if (size == 0)
        {
            // The last chunk; trailer lines, if any, end with an empty line.
            if (data.mid(offset, 2) == "\r\n")
            {
                consumed = offset + 2;
                return body;
            }
            const qsizetype trailerEnd = data.indexOf("\r\n\r\n", offset);
            if (trailerEnd < 0)
                return std::nullopt;
            consumed = trailerEnd + 4;
            return body;
        }
        // The 2 is for the line end after the chunk's data.
        if (data.size() < offset + size + 2)
            return std::nullopt;
        body += data.mid(offset, size);
        offset += size + 2;
    }
}
} // namespace

RecordingSocket::RecordingSocket(QObject* parent) : QTcpSocket(parent)
{
    // Connected in the constructor, so it runs before slots connected later, which may read the
    // bytes away.
    connect(this, &QIODevice::readyRead, this, &RecordingSocket::_keepCopy);
}

void RecordingSocket::_keepCopy()
{
    // peek() leaves the bytes for the reader. As it copies everything available, earlier bytes
    // must have been read by the next signal, or they would be added twice.
    _received += peek(bytesAvailable());
}

std::optional<RawRequest> RecordingSocket::takeRequest()
{
    const qsizetype headEnd = _received.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return std::nullopt;
    QList<QByteArray> lines = _received.left(headEnd).split('\n');
    for (QByteArray& line : lines)
    {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    const QList<QByteArray> requestLine = lines.takeFirst().split(' ');
    if (requestLine.size() < 2)
        return std::nullopt;

    RawRequest request;
    request.method = requestLine.at(0);
    request.target = requestLine.at(1);
    qsizetype contentLength = 0;
    bool chunked = false;
    for (const QByteArray& line : std::as_const(lines))
    {
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon);
        const QByteArray value = line.mid(colon + 1).trimmed();
        request.headers.emplaceBack(name, value);
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
            contentLength = value.toLongLong();
        else if (name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0)
            chunked = value.toLower().contains("chunked");
    }

    const qsizetype bodyStart = headEnd + 4;
    qsizetype end = bodyStart + contentLength;
    if (chunked)
    {
        // Replaces end with the offset after the last chunk, so a Content-Length given as well has
        // no effect.
        const std::optional<QByteArray> body = dechunk(_received, bodyStart, end);
        if (!body)
            return std::nullopt;
        request.body = *body;
    }
    else
    {
        if (_received.size() < end)
            return std::nullopt;
        request.body = _received.mid(bodyStart, contentLength);
    }
    // Bytes after this request belong to the next one and stay.
    _received.remove(0, end);
    return request;
}

// Overrides the step in which QTcpServer would create a plain QTcpSocket. The descriptor has to be
// set before the socket is queued as a pending connection.
void RecordingTcpServer::incomingConnection(qintptr descriptor)
{
    auto* socket = new RecordingSocket(this);
    if (!socket->setSocketDescriptor(descriptor))
    {
        delete socket;
        return;
    }
    addPendingConnection(socket);
}

} // namespace VezOreSim
