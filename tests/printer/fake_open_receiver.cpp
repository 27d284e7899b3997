// A stand-in for the program on a test's session bus: started by the bus when a call for
// de.tessaro.Brevimo arrives, it answers org.freedesktop.Application.Open at /de/tessaro/Brevimo and
// records what it was given. Usage: brevimo-fake-open-receiver RECORD_FILE
// The record file gets the receiver's process id on its first line (so the test can end it) and one
// line "Open {uri} {uri}…" for each call, written before the call is answered.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QFile>
#include <QStringList>
#include <QVariantMap>

using namespace Qt::StringLiterals;

class FakeApplication : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    explicit FakeApplication(QString record) : _record(std::move(record)) {}

    bool append(const QByteArray& line) const
    {
        QFile file(_record);
        return file.open(QIODevice::Append) && file.write(line + '\n') == line.size() + 1 && file.flush();
    }

public Q_SLOTS:
    void Open(const QStringList& uris, const QVariantMap& platformData)
    {
        Q_UNUSED(platformData)
        append("Open " + uris.join(u' ').toUtf8());
    }

private:
    QString _record;
};

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    FakeApplication application(QString::fromLocal8Bit(argv[1]));
    if (!application.append(QByteArray::number(QCoreApplication::applicationPid())))
        return 1;
    QDBusConnection bus = QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_STARTER_ADDRESS"), u"bus"_s);
    if (!bus.registerObject(u"/de/tessaro/Brevimo"_s, &application, QDBusConnection::ExportAllSlots) ||
        !bus.registerService(u"de.tessaro.Brevimo"_s))
        return 1;
    return app.exec();
}

#include "fake_open_receiver.moc"
