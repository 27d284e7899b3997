#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QTcpServer>
#include <QTcpSocket>

#include <optional>

namespace VezOreSim {

// A request exactly as the client wrote it: the request target with its query unchanged (QUrl would
// normalise its escapes), the headers in their order and spelling, and the body.
struct RawRequest
{
    QByteArray method;
    QByteArray target;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
};

// A connection that keeps a copy of what it receives. Its own reader is connected first, so it sees
// each piece before the HTTP server reads it away.
class RecordingSocket : public QTcpSocket
{
    Q_OBJECT

public:
    explicit RecordingSocket(QObject* parent = nullptr);

    // Takes the oldest complete request out of the copy; nothing while none is complete.
    std::optional<RawRequest> takeRequest();

private:
    void _keepCopy();

    QByteArray _received;
};

// Hands out RecordingSocket connections to the HTTP server it is bound to.
class RecordingTcpServer : public QTcpServer
{
    Q_OBJECT

public:
    using QTcpServer::QTcpServer;

protected:
    void incomingConnection(qintptr descriptor) override;
};

} // namespace VezOreSim
