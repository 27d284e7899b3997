#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <memory>

// The SHA-256 of bytes handed in piece by piece. OpenSSL's implementation, which uses the processor's
// SHA instructions where there are any: some twenty times faster there than QCryptographicHash of Qt
// 6.4, which would take longer over a large document than sending it. OpenSSL's library is loaded when
// the first hash is taken, not at the program's start; where it is missing, Qt's SHA-256 is used.
class Sha256
{
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void addData(QByteArrayView bytes);
    // The hash of the bytes added so far (32 bytes); more may be added afterwards.
    QByteArray result() const;
    // Starts over without bytes.
    void reset();

    static QByteArray hash(QByteArrayView bytes);

private:
    struct _Context;
    std::unique_ptr<_Context> _context;
};
