#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

class QTcpSocket;

namespace VezOreSim {

// One answer as it goes onto the wire. The simulator writes its answers to the socket itself, not through
// QHttpServerResponder, so that it can also send the unusual ones a client has to cope with: no length,
// chunks, fewer bytes than announced, any status and any content type.
class HttpAnswer
{
public:
    enum class Framing
    {
        // "Content-Length" with the body's size; the connection stays open.
        contentLength,
        // No length: the body ends when the connection is closed.
        closeDelimited,
        // "Transfer-Encoding: chunked".
        chunked,
        // Announces the whole body's size, sends its first half and closes the connection.
        truncated
    };

    int status = 200;
    // Headers besides the ones of the framing, in this order.
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    Framing framing = Framing::contentLength;
    // Close the connection after the answer (the client asked for it with "Connection: close").
    bool closeAfter = false;
    // With a pause, the body goes out in pieces of pieceSize bytes with the pause before each one.
    int pieceDelayMs = 0;
    static constexpr qsizetype pieceSize = 16 * 1024;

    static HttpAnswer json(int status, const QJsonObject& object);
    // The service's error object {"code", "title", "detail"}.
    static HttpAnswer error(int status, int code, const QString& title, const QString& detail);

    // Replaces the header of that name (compared without regard to case); an empty value removes it.
    void setHeader(const QByteArray& name, const QByteArray& value);

    // Writes the answer to the socket; with a pause the rest follows from timers of the socket, which
    // stop when it goes away.
    void sendTo(QTcpSocket* socket) const;

    static QByteArray reasonPhrase(int status);
};

} // namespace VezOreSim
