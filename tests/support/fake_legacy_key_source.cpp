/*
 * Reads count themselves and return copies of the public fields, while deletes shrink those
 * fields, so later reads see what is left.
 */
#include "fake_legacy_key_source.h"

std::optional<LegacyKeySource::DefaultValue> FakeLegacyKeySource::readDefaultKey()
{
    ++reads;
    return mainKeyExists ? defaultValue : std::nullopt;
}

bool FakeLegacyKeySource::deleteDefaultKey()
{
    if (!mainKeyExists || !defaultValue)
        return false;
    defaultValue.reset();
    return true;
}

std::optional<QList<LegacyKeySource::NamedValue>> FakeLegacyKeySource::readNamedKeys()
{
    ++reads;
    return namedValues;
}

bool FakeLegacyKeySource::deleteNamedKey(const QString& key)
{
    if (!namedValues)
        return false;
    // Entries sharing the name go together; with no match the count is 0 and the answer false.
    return namedValues->removeIf([&](const NamedValue& value) { return value.key == key; }) > 0;
}

QStringList FakeLegacyKeySource::namedKeysLeft() const
{
    QStringList keys;
    if (namedValues)
    {
        for (const NamedValue& value : *namedValues)
            keys.append(value.key);
    }
    return keys;
}
