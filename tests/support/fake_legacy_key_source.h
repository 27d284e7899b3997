#pragma once

#include "platform/legacy_key_source.h"

#include <QStringList>

// The legacy registry in memory: which keys exist, the values they hold, and what was deleted.
class FakeLegacyKeySource : public LegacyKeySource
{
public:
    // The main key "Brevimo": absent means it cannot be opened.
    bool mainKeyExists = true;
    std::optional<DefaultValue> defaultValue;
    // "NamedKeys": absent means it cannot be opened.
    std::optional<QList<NamedValue>> namedValues;

    int reads = 0;

    std::optional<DefaultValue> readDefaultKey() override;
    bool deleteDefaultKey() override;
    std::optional<QList<NamedValue>> readNamedKeys() override;
    bool deleteNamedKey(const QString& key) override;

    // The value names still present under "NamedKeys".
    QStringList namedKeysLeft() const;
};
