/*
 * Takes D-Bus calls for the program's windows and puts the object that receives them on the
 * session bus. publish() hangs an adaptor on a plain QObject and registers that object; from then
 * on Qt delivers calls to the adaptor's slots, which hand them to the WindowKeeper or answer with
 * an error through _refuse(). inboxFolders() stands apart and only works out paths.
 */
#include "app/application_service_unix.h"

#include "app/application_service.h"
#include "app/window_keeper.h"
#include "printer/inbox_location.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <unistd.h>

using namespace Qt::StringLiterals;

ApplicationAdaptor::ApplicationAdaptor(QObject* object, WindowKeeper* keeper)
    : QDBusAbstractAdaptor(object), _keeper(keeper)
{
}

void ApplicationAdaptor::Activate(const QVariantMap& platformData)
{
    Q_UNUSED(platformData)
    _keeper->activate();
}

void ApplicationAdaptor::Open(const QStringList& uris, const QVariantMap& platformData, const QDBusMessage& message)
{
    Q_UNUSED(platformData)
    const QString refusal = _keeper->openUris(uris);
    // An empty text means the documents were accepted; otherwise it goes to the caller as the
    // error text and the inbox is left alone.
    if (!refusal.isEmpty())
    {
        _refuse(message, u"org.freedesktop.DBus.Error.InvalidArgs"_s, refusal);
        return;
    }
    // Whatever else the printer side has left meanwhile comes along.
    _keeper->takeUpInbox();
}

void ApplicationAdaptor::ActivateAction(const QString& name, const QVariantList& parameter,
                                        const QVariantMap& platformData, const QDBusMessage& message)
{
    Q_UNUSED(parameter)
    Q_UNUSED(platformData)
    _refuse(message, u"org.freedesktop.DBus.Error.NotSupported"_s, u"Unbekannte Aktion: %1"_s.arg(name));
}

void ApplicationAdaptor::_refuse(const QDBusMessage& message, const QString& name, const QString& text)
{
    // Keeps Qt from sending its own reply when the slot returns, so the error is the call's only
    // answer.
    message.setDelayedReply(true);
    QDBusConnection::sessionBus().send(message.createErrorReply(name, text));
}

namespace ApplicationService {

bool publish(WindowKeeper* keeper)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    auto* object = new QObject(keeper);
    // As a child of `object` the adaptor is exported and deleted with it, so the failure paths
    // below delete `object` alone.
    new ApplicationAdaptor(object, keeper);
    // The object first: a call that comes once the name is ours finds it.
    if (!bus.registerObject(objectPath, object))
    {
        delete object;
        return false;
    }
    if (!bus.registerService(busName))
    {
        bus.unregisterObject(objectPath);
        delete object;
        return false;
    }
    return true;
}

QStringList inboxFolders()
{
    const uid_t uid = ::getuid();
    const std::string home = QFile::encodeName(QDir::homePath()).toStdString();
    return {QFile::decodeName(InboxLocation::of(uid, home, true).path().c_str()),
            QFile::decodeName(InboxLocation::of(uid, home, false).path().c_str())};
}

} // namespace ApplicationService
