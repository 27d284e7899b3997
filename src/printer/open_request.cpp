#include "printer/open_request.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

using namespace Qt::StringLiterals;

namespace OpenRequest {

namespace {

constexpr int answerTimeoutMs = 5000;

std::string errorName(const QString& name)
{
    return name.isEmpty() ? std::string("org.freedesktop.DBus.Error.Failed") : name.toStdString();
}

} // namespace

std::string send(const std::string& busAddress, const std::string& documentPath)
{
    const QString connectionName = u"brevimo-backend"_s;
    std::string failure;
    {
        QDBusConnection bus = QDBusConnection::connectToBus(QString::fromStdString(busAddress), connectionName);
        if (!bus.isConnected())
            failure = errorName(bus.lastError().name());
        else
        {
            QDBusMessage call = QDBusMessage::createMethodCall(u"de.tessaro.Brevimo"_s, u"/de/tessaro/Brevimo"_s,
                                                               u"org.freedesktop.Application"_s, u"Open"_s);
            const QString uri =
                QString::fromLatin1(QUrl::fromLocalFile(QString::fromStdString(documentPath)).toEncoded());
            call << QStringList{uri} << QVariantMap{};
            const QDBusMessage answer = bus.call(call, QDBus::Block, answerTimeoutMs);
            if (answer.type() != QDBusMessage::ReplyMessage)
                failure = errorName(answer.errorName());
        }
    }
    QDBusConnection::disconnectFromBus(connectionName);
    return failure;
}

} // namespace OpenRequest
