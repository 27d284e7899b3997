#pragma once

#include <QList>
#include <QString>

#include <memory>
#include <optional>

// The account keys that the 2.x generation kept in the current user's registry:
// "SOFTWARE\Norvane\Brevimo" value "AutorisierungsKey" (the default key), and under
// "SOFTWARE\Norvane\Brevimo\NamedKeys" one value per account, named by the key, holding the account name.
// Reading and deleting are separate, so that values are removed only once their import is stored.
class LegacyKeySource
{
public:
    struct NamedValue
    {
        QString key;                 // the value's name
        std::optional<QString> name; // the value's data; absent when it is not of a text type
    };

    struct DefaultValue
    {
        std::optional<QString> key; // absent when the value is not of a text type
    };

    virtual ~LegacyKeySource() = default;

    // Absent when the key cannot be opened with full access or has no "AutorisierungsKey" value.
    virtual std::optional<DefaultValue> readDefaultKey() = 0;
    virtual bool deleteDefaultKey() = 0;

    // Absent when "NamedKeys" cannot be opened with full access; else its values in enumeration order.
    virtual std::optional<QList<NamedValue>> readNamedKeys() = 0;
    virtual bool deleteNamedKey(const QString& key) = 0;

    // The registry of the current user on Windows; a source that finds nothing elsewhere.
    static std::unique_ptr<LegacyKeySource> createDefault();
};

// A system without the legacy registry.
class NoLegacyKeySource : public LegacyKeySource
{
public:
    std::optional<DefaultValue> readDefaultKey() override { return std::nullopt; }
    bool deleteDefaultKey() override { return false; }
    std::optional<QList<NamedValue>> readNamedKeys() override { return std::nullopt; }
    bool deleteNamedKey(const QString&) override { return false; }
};
