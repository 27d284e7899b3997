/*
 * Checks a typed key against the configured accounts first and by length second, so a key that is
 * already configured is reported as such whatever its length.
 */
#include "rules/api_key_rules.h"

#include "providers/config.h"

std::optional<QString> validateApiKeyEntry(const Config& config, const QString& key, const ApiAccountPtr& ignore)
{
    if (config.hasApiAccount(key, {.ignore = ignore, .name = std::nullopt}))
        return QStringLiteral("Ein Konto mit diesen Schlüssel existiert bereits");
    if (key.size() != 32)
        return QStringLiteral("Muss 32 Zeichen lang sein");
    return std::nullopt;
}

QString accountNameTakenText(const QString& name)
{
    return u"Ein Konto mit dem Namen \"" % name % u"\" existiert bereits.";
}
