#include "cli/cli_app.h"
#include "platform/legacy_key_source.h"
#include "platform/secret_protection.h"
#include "providers/config.h"
#include "utils/log.h"

#include <QCoreApplication>
#include <QTimer>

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
    QCoreApplication application(argc, argv);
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
