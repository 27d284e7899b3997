#pragma once

#include "platform/secret_protection.h"

#include <QByteArray>

// libsodium secretbox (XSalsa20-Poly1305) under a 32-byte random master key. The key file is created on
// first use with mode 0600 and is never replaced once it exists.
class SodiumSecretProtection : public SecretProtection
{
public:
    explicit SodiumSecretProtection(QString masterKeyPath);
    ~SodiumSecretProtection() override;

    QString protect(const QString& secret) override;
    QString unprotect(const QString& stored) override;

private:
    const QByteArray& _masterKey(bool create);

    QString _masterKeyPath;
    QByteArray _key;
};
