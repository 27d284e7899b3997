#include "cli/cli_app.h"
#include "platform/legacy_key_source.h"
#include "platform/secret_protection.h"
#include "providers/config.h"
#include "utils/log.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>

#include <memory>

#include <cstdio>

namespace {
QCoro::Task<void> runAndQuit(CliApp* app)
{
    const int code = co_await app->run();
    QCoreApplication::exit(code);
}
} // namespace

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    // The send report draws text and needs the fonts of a GUI application; it never shows a window, so
    // it draws off screen whatever display the session has.
    std::unique_ptr<QCoreApplication> running;
    if (CliApp::drawsDocuments(arguments))
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // What the platform says while it starts (a missing runtime folder of the desktop session, which
        // the off-screen platform does not use) is no message for the user of the command.
        const QtMessageHandler previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        running = std::make_unique<QGuiApplication>(argc, argv);
        qInstallMessageHandler(previous);
    }
    else
        running = std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication& application = *running;
    QCoreApplication::setApplicationName(QStringLiteral("brevimo-cli"));
    // Standard output carries the results (JSON with --json); log lines go beside the error texts.
    Log::setStream(stderr);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QTextStream in(stdin);
    auto config = std::make_shared<Config>(Config::defaultSettingsPath(), SecretProtection::createDefault(),
                                           LegacyKeySource::createDefault());
    CliApp app(application.arguments().mid(1), config, out, err, in);
    QTimer::singleShot(0, &application, [&app] {
        // The task reports every failure itself and ends the event loop.
        [[maybe_unused]] auto task = runAndQuit(&app);
    });
    return QCoreApplication::exec();
}
