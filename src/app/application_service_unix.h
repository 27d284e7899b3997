/*
 * Declares the D-Bus adaptor whose public slots Qt exposes as the interface's methods, so their
 * names and parameter types form the signature that callers see.
 */
#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

class WindowKeeper;

// org.freedesktop.Application for the program's windows (see ApplicationService).
class ApplicationAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    ApplicationAdaptor(QObject* object, WindowKeeper* keeper);

public Q_SLOTS:
    void Activate(const QVariantMap& platformData);
    // Qt fills in `message` with the call itself; it is not part of the D-Bus signature.
    void Open(const QStringList& uris, const QVariantMap& platformData, const QDBusMessage& message);
    void ActivateAction(const QString& name, const QVariantList& parameter, const QVariantMap& platformData,
                        const QDBusMessage& message);

private:
    static void _refuse(const QDBusMessage& message, const QString& name, const QString& text);

    // Not owned: publish() makes the keeper the parent of the adaptor's object.
    WindowKeeper* _keeper;
};
