#include "platform/legacy_key_source.h"
#include "utils/log.h"

#include <windows.h>

#include <vector>

namespace {
const wchar_t mainKeyPath[] = L"SOFTWARE\\Norvane\\Brevimo";
const wchar_t namedKeysPath[] = L"SOFTWARE\\Norvane\\Brevimo\\NamedKeys";
const wchar_t defaultValueName[] = L"AutorisierungsKey";

bool isTextType(DWORD type)
{
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_LINK;
}

// Registry text data as stored: UTF-16 without expansion, up to the first terminating zero.
QString textOf(const std::vector<BYTE>& data)
{
    const auto* chars = reinterpret_cast<const char16_t*>(data.data());
    qsizetype length = static_cast<qsizetype>(data.size() / sizeof(char16_t));
    for (qsizetype i = 0; i < length; ++i)
    {
        if (chars[i] == 0)
        {
            length = i;
            break;
        }
    }
    return QString::fromUtf16(chars, length);
}

class RegistryKey
{
public:
    explicit RegistryKey(const wchar_t* path)
    {
        if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_ALL_ACCESS, &_key) != ERROR_SUCCESS)
        {
            Log::d(u"Registry key cannot be opened: " % QString::fromWCharArray(path));
            _key = nullptr;
        }
    }
    ~RegistryKey()
    {
        if (_key)
            RegCloseKey(_key);
    }
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    explicit operator bool() const { return _key != nullptr; }
    HKEY handle() const { return _key; }

private:
    HKEY _key = nullptr;
};

class RegistryLegacyKeySource : public LegacyKeySource
{
public:
    std::optional<DefaultValue> readDefaultKey() override
    {
        RegistryKey key(mainKeyPath);
        if (!key)
            return std::nullopt;
        DWORD type = 0;
        DWORD size = 0;
        if (RegQueryValueExW(key.handle(), defaultValueName, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
            return std::nullopt;
        if (!isTextType(type))
            return DefaultValue{std::nullopt};
        std::vector<BYTE> data(size + sizeof(wchar_t));
        if (RegQueryValueExW(key.handle(), defaultValueName, nullptr, &type, data.data(), &size) != ERROR_SUCCESS)
            return std::nullopt;
        data.resize(size);
        return DefaultValue{textOf(data)};
    }

    bool deleteDefaultKey() override
    {
        RegistryKey key(mainKeyPath);
        return key && RegDeleteValueW(key.handle(), defaultValueName) == ERROR_SUCCESS;
    }

    std::optional<QList<NamedValue>> readNamedKeys() override
    {
        RegistryKey key(namedKeysPath);
        if (!key)
            return std::nullopt;
        DWORD count = 0;
        DWORD longestName = 0;
        DWORD longestData = 0;
        if (RegQueryInfoKeyW(key.handle(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, &longestName,
                             &longestData, nullptr, nullptr) != ERROR_SUCCESS)
            return std::nullopt;
        QList<NamedValue> values;
        std::vector<wchar_t> name(longestName + 1);
        std::vector<BYTE> data(longestData + sizeof(wchar_t));
        for (DWORD index = 0; index < count; ++index)
        {
            DWORD nameLength = static_cast<DWORD>(name.size());
            DWORD dataSize = static_cast<DWORD>(data.size());
            DWORD type = 0;
            if (RegEnumValueW(key.handle(), index, name.data(), &nameLength, nullptr, &type, data.data(), &dataSize) !=
                ERROR_SUCCESS)
                continue;
            NamedValue value{QString::fromWCharArray(name.data(), static_cast<qsizetype>(nameLength)), std::nullopt};
            if (isTextType(type))
                value.name = textOf(std::vector<BYTE>(data.begin(), data.begin() + dataSize));
            values.append(std::move(value));
        }
        return values;
    }

    bool deleteNamedKey(const QString& keyText) override
    {
        RegistryKey key(namedKeysPath);
        return key && RegDeleteValueW(key.handle(), reinterpret_cast<const wchar_t*>(keyText.utf16())) == ERROR_SUCCESS;
    }
};
} // namespace

std::unique_ptr<LegacyKeySource> LegacyKeySource::createDefault()
{
    return std::make_unique<RegistryLegacyKeySource>();
}
