/*
 * Turns an answer held as status, headers and body into HTTP/1.1 bytes on a socket. json() and
 * error() fill in the JSON kind, the caller may then change the public fields, and sendTo() builds
 * the head, cuts the body into pieces as the framing asks and writes them. Without a pause that
 * happens in one go. With one, writePieces() passes a shared list of pieces from timer to timer,
 * so the answer object is no longer needed once sendTo() has returned.
 */
#include "http_answer.h"

#include <QJsonDocument>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;

namespace VezOreSim {

namespace {
// Statuses whose answers carry no body at all.
bool withoutBody(int status)
{
    return (status >= 100 && status < 200) || status == 204 || status == 304;
}

// Each call writes the first piece left and starts a timer for the next, so the head goes out at
// once and the first body piece after delayMs. The call that finds the list empty ends the chain
// and closes the connection if asked.
void writePieces(QPointer<QTcpSocket> socket, std::shared_ptr<QList<QByteArray>> pieces, int delayMs, bool close)
{
    if (!socket)
        return;
    if (pieces->isEmpty())
    {
        if (close)
            socket->disconnectFromHost();
        return;
    }
    socket->write(pieces->takeFirst());
    // With the socket as its context, Qt drops the timer when the socket is destroyed.
    QTimer::singleShot(delayMs, socket.data(),
                       [socket, pieces, delayMs, close] { writePieces(socket, pieces, delayMs, close); });
}
} // namespace

HttpAnswer HttpAnswer::json(int status, const QJsonObject& object)
{
    HttpAnswer answer;
    answer.status = status;
    answer.headers.emplaceBack("Content-Type", "application/json; charset=utf-8");
    answer.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return answer;
}

HttpAnswer HttpAnswer::error(int status, int code, const QString& title, const QString& detail)
{
    return json(status, QJsonObject{{u"code"_s, code}, {u"title"_s, title}, {u"detail"_s, detail}});
}

void HttpAnswer::setHeader(const QByteArray& name, const QByteArray& value)
{
    // Removing before appending leaves a single header of this name, which thereby moves to the
    // end of the list.
    headers.removeIf([&name](const auto& header) { return header.first.compare(name, Qt::CaseInsensitive) == 0; });
    if (!value.isEmpty())
        headers.emplaceBack(name, value);
}

void HttpAnswer::sendTo(QTcpSocket* socket) const
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    for (const auto& [name, value] : headers)
        head += name + ": " + value + "\r\n";

    const bool noBody = withoutBody(status);
    bool close = closeAfter;
    QByteArray payload = noBody ? QByteArray() : body;
    switch (framing)
    {
    case Framing::contentLength:
        if (!noBody)
            head += "Content-Length: " + QByteArray::number(payload.size()) + "\r\n";
        break;
    case Framing::closeDelimited:
        close = true;
        break;
    case Framing::chunked:
        if (!noBody)
            head += "Transfer-Encoding: chunked\r\n";
        break;
    case Framing::truncated:
        head += "Content-Length: " + QByteArray::number(payload.size()) + "\r\n";
        // The full size is already in the head, so for a body of 40000 bytes the client is
        // promised 40000 and gets 20000.
        payload.truncate(payload.size() / 2);
        close = true;
        break;
    }
    if (close)
        head += "Connection: close\r\n";
    head += "\r\n";

    auto pieces = std::make_shared<QList<QByteArray>>();
    pieces->append(head);
    for (qsizetype offset = 0; offset < payload.size(); offset += pieceSize)
    {
        const QByteArray piece = payload.mid(offset, pieceSize);
        // A chunk's size is written in hexadecimal: a full piece of 16384 bytes starts with
        // "4000".
        if (framing == Framing::chunked)
            pieces->append(QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n");
        else
            pieces->append(piece);
    }
    // The chunk of size zero marks the end; for an empty body it is the only one.
    if (framing == Framing::chunked && !noBody)
        pieces->append("0\r\n\r\n");

    if (pieceDelayMs > 0)
    {
        writePieces(socket, pieces, pieceDelayMs, close);
        return;
    }
    for (const QByteArray& piece : std::as_const(*pieces))
        socket->write(piece);
    // disconnectFromHost() closes only after the bytes still waiting have been written.
    if (close)
        socket->disconnectFromHost();
}

QByteArray HttpAnswer::reasonPhrase(int status)
{
    switch (status)
    {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 202:
        return "Accepted";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 304:
        return "Not Modified";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 409:
        return "Conflict";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        return "Status " + QByteArray::number(status);
    }
}

} // namespace VezOreSim
