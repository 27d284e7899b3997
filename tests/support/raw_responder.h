#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTcpServer>

#include <functional>

class QTcpSocket;

// A loopback HTTP peer that answers with exactly the bytes it is given: broken charsets, bodies cut off
// mid-way, late answers or ones that never come, redirect chains. It records every request it receives.
class RawResponder : public QObject
{
    Q_OBJECT

public:
    enum class End
    {
        close, // close the connection after the answer
        hang,  // keep the connection open and send nothing more
    };

    struct Answer
    {
        QByteArray bytes;
        End end = End::close;
        // Holds the answer back for this long after the request has been read.
        int delayMs = 0;
        // After `bytes`, sends `repeat` again and again until the peer goes away (an endless body): each
        // copy once the one before has left, or with `repeatEveryMs` one copy every so many milliseconds.
        QByteArray repeat = {};
        int repeatEveryMs = 0;
    };

    // Decides the answer from the raw request (head and body).
    using Handler = std::function<Answer(const QByteArray& request)>;

    explicit RawResponder(QObject* parent = nullptr);

    quint16 port() const { return _server.serverPort(); }
    // "http://127.0.0.1:{port}/v3.0/rest"
    QString baseAddress() const;

    void answerWith(Answer answer);
    void answerWith(Handler handler) { _handler = std::move(handler); }

    const QList<QByteArray>& requests() const { return _requests; }
    // The bytes of all answers that have left for the peer so far.
    qint64 bytesSent() const { return _bytesSent; }

    // A complete HTTP/1.1 answer. Without `contentLength` the body ends with the connection.
    static QByteArray http(int status, const QByteArray& body, const QList<QByteArray>& headers = {},
                           bool contentLength = true);
    static QByteArray requestTarget(const QByteArray& request);

private:
    void _read(QTcpSocket* socket);

    QTcpServer _server;
    Handler _handler;
    QList<QByteArray> _requests;
    qint64 _bytesSent = 0;
};
