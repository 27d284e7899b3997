/*
 * Adapts LegacyRegistry, which works with std::wstring, to the Qt types of LegacyKeySource. Two
 * levels of absence pass through unchanged: a missing outer value means that nothing could be
 * read, a missing inner one that the value exists without a text. The deletions just forward the
 * call and its result.
 */
#include "platform/legacy_key_source.h"
#include "platform/win/legacy_registry.h"
#include "utils/log.h"

namespace {
class RegistryLegacyKeySource : public LegacyKeySource
{
public:
    std::optional<DefaultValue> readDefaultKey() override
    {
        const auto value = LegacyRegistry::readDefaultKey();
        if (!value)
        {
            Log::d(QStringLiteral("No legacy default key"));
            return std::nullopt;
        }
        DefaultValue result;
        // Stays absent rather than becoming an empty text, so the caller can tell the two apart.
        if (value->key)
            result.key = QString::fromStdWString(*value->key);
        return result;
    }

    bool deleteDefaultKey() override { return LegacyRegistry::deleteDefaultKey(); }

    std::optional<QList<NamedValue>> readNamedKeys() override
    {
        const auto values = LegacyRegistry::readNamedKeys();
        // Only an absent result ends here; an empty one is handed on as an empty list.
        if (!values)
        {
            Log::d(QStringLiteral("No legacy named keys"));
            return std::nullopt;
        }
        QList<NamedValue> result;
        result.reserve(static_cast<qsizetype>(values->size()));
        for (const LegacyRegistry::NamedValue& value : *values)
        {
            NamedValue converted{QString::fromStdWString(value.key), std::nullopt};
            if (value.name)
                converted.name = QString::fromStdWString(*value.name);
            result.append(std::move(converted));
        }
        return result;
    }

    bool deleteNamedKey(const QString& key) override { return LegacyRegistry::deleteNamedKey(key.toStdWString()); }
};
} // namespace

std::unique_ptr<LegacyKeySource> LegacyKeySource::createDefault()
{
    return std::make_unique<RegistryLegacyKeySource>();
}
