#pragma once

#include "fake_legacy_key_source.h"
#include "platform/sodium_secret_protection.h"
#include "providers/config.h"
#include "task_helpers.h"

#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// A user's profile in a temporary folder, for the program's executables started by a test.
namespace TestSupport {

// The environment of a process that keeps its store and master key below `home` and talks to the
// service at `apiUrl`.
inline QProcessEnvironment profileEnvironment(const QTemporaryDir& home, const QString& apiUrl)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("BREVIMO_API_URL"), apiUrl);
    // No session bus: the program started here neither meets one of the user's running programs there nor
    // takes up the user's printed documents.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       QStringLiteral("unix:path=") + home.filePath(QStringLiteral("no-bus")));
    return environment;
}

// The profile's account store, loaded as the program opens it.
inline std::unique_ptr<Config> profileConfig(const QTemporaryDir& home)
{
    auto config = std::make_unique<Config>(
        home.filePath(QStringLiteral("data/Tessaro/Brevimo/brevimo.ini")),
        std::make_shared<SodiumSecretProtection>(home.filePath(QStringLiteral("config/Tessaro/Brevimo/secret.key"))),
        std::make_shared<NoLegacyKeySource>());
    awaitTask(config->load());
    return config;
}

} // namespace TestSupport
