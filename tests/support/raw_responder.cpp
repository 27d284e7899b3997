/*
 * Gathers the bytes of each connection until a request is complete, records it, asks the current
 * handler for an answer and sends that at once or after a delay. The partial request is kept in a
 * property of its socket, so connections do not mix, while the handler, the request list and the
 * byte count are shared. It all runs from signals, so nothing is answered unless an event loop
 * turns.
 */
#include "raw_responder.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

RawResponder::RawResponder(QObject* parent) : QObject(parent)
{
    // Port 0 lets the system pick a free port, which port() then reports.
    _server.listen(QHostAddress::LocalHost, 0);
    connect(&_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = _server.nextPendingConnection())
        {
            socket->setParent(this);
            socket->setProperty("buffer", QByteArray());
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { _read(socket); });
            connect(socket, &QTcpSocket::bytesWritten, this, [this](qint64 bytes) { _bytesSent += bytes; });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    answerWith(Answer{http(200, QByteArrayLiteral("{}"))});
}

QString RawResponder::baseAddress() const
{
    return u"http://127.0.0.1:" % QString::number(port()) % u"/v3.0/rest";
}

void RawResponder::answerWith(Answer answer)
{
    _handler = [answer](const QByteArray&) { return answer; };
}

QByteArray RawResponder::http(int status, const QByteArray& body, const QList<QByteArray>& headers, bool contentLength)
{
    QByteArray bytes = "HTTP/1.1 " + QByteArray::number(status) + " Status\r\n";
    for (const QByteArray& header : headers)
        bytes += header + "\r\n";
    if (contentLength)
        bytes += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    bytes += "Connection: close\r\n\r\n" + body;
    return bytes;
}

QByteArray RawResponder::requestTarget(const QByteArray& request)
{
    // "GET /a HTTP/1.1" gives "/a".
    const QList<QByteArray> requestLine = request.left(request.indexOf("\r\n")).split(' ');
    return requestLine.size() > 1 ? requestLine.at(1) : QByteArray();
}

void RawResponder::_read(QTcpSocket* socket)
{
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    socket->setProperty("buffer", buffer);
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return;
    // Without a Content-Length line the request counts as complete at the blank line.
    qsizetype bodyLength = 0;
    for (const QByteArray& line : buffer.left(headEnd).split('\n'))
    {
        if (line.toLower().startsWith("content-length:"))
            bodyLength = line.mid(15).trimmed().toLongLong();
    }
    // With the head ending at 40 and a body of 10, this waits for 54 bytes.
    if (buffer.size() < headEnd + 4 + bodyLength)
        return;
    _requests.append(buffer.left(headEnd + 4 + bodyLength));
    socket->setProperty("buffer", QByteArray());
    // The answer is chosen before any delay, so a later answerWith() does not change one being
    // held back.
    const Answer answer = _handler(_requests.last());
    const auto send = [socket, answer] {
        socket->write(answer.bytes);
        if (!answer.repeat.isEmpty())
        {
            const auto again = [socket, repeat = answer.repeat] {
                if (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() == 0)
                    socket->write(repeat);
            };
            if (answer.repeatEveryMs > 0)
            {
                auto* timer = new QTimer(socket);
                connect(timer, &QTimer::timeout, socket, again);
                timer->start(answer.repeatEveryMs);
            }
            else
            {
                connect(socket, &QTcpSocket::bytesWritten, socket, again);
                // Starts the chain when the answer's own bytes are empty, as no bytesWritten would
                // follow; otherwise it does nothing until they have left.
                again();
            }
            return;
        }
        socket->flush();
        if (answer.end == End::close)
            socket->disconnectFromHost();
    };
    // The socket is the timer's context, so a held answer is dropped if the socket is destroyed
    // first.
    if (answer.delayMs > 0)
        QTimer::singleShot(answer.delayMs, socket, send);
    else
        send();
}
