/*
 * Reads and deletes old account keys in the current user's registry. Each public function opens
 * its key through OpenKey, which closes it on return, so no handle or state lasts between calls.
 * Reading copies everything out first, and deletion then works by value name, so removing entries
 * cannot disturb an enumeration.
 */
#include "platform/win/legacy_registry.h"

#include <windows.h>

#include <cstring>

namespace {
bool isTextType(DWORD type)
{
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_LINK;
}

// Registry text as stored: UTF-16 without expansion, up to the first zero character. The data need not
// end with a zero, and an odd last byte is ignored.
std::wstring textOf(const std::vector<BYTE>& data, DWORD size)
{
    // Halving drops an odd byte: a size of 7 gives 3 characters. `size` must not exceed the length
    // of `data`; the buffers are usually larger than the value, so their own length says nothing
    // about the text.
    std::wstring text(size / sizeof(wchar_t), L'\0');
    std::memcpy(text.data(), data.data(), text.size() * sizeof(wchar_t));
    if (const auto end = text.find(L'\0'); end != std::wstring::npos)
        text.resize(end);
    return text;
}

class OpenKey
{
public:
    explicit OpenKey(const wchar_t* path)
    {
        // Full access is asked for even when only reading, so a key that the user may read but not
        // change counts as not opened.
        if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_ALL_ACCESS, &_key) != ERROR_SUCCESS)
            _key = nullptr;
    }
    ~OpenKey()
    {
        if (_key)
            RegCloseKey(_key);
    }
    OpenKey(const OpenKey&) = delete;
    OpenKey& operator=(const OpenKey&) = delete;

    explicit operator bool() const { return _key != nullptr; }
    HKEY handle() const { return _key; }

private:
    HKEY _key = nullptr;
};

struct RawValue
{
    DWORD type = 0;
    DWORD size = 0;
    std::vector<BYTE> data;
};

// One value by name; the buffer grows while the value is larger than it.
std::optional<RawValue> queryValue(HKEY key, const wchar_t* name)
{
    RawValue value;
    value.data.resize(256);
    for (;;)
    {
        // `size` is both input and output: the buffer's room before the call, the value's real
        // size after it. It must be set anew in each round.
        value.size = static_cast<DWORD>(value.data.size());
        const LSTATUS status = RegQueryValueExW(key, name, nullptr, &value.type, value.data.data(), &value.size);
        if (status == ERROR_SUCCESS)
            return value;
        if (status != ERROR_MORE_DATA)
            return std::nullopt;
        // After ERROR_MORE_DATA `size` holds the room needed: a value of 600 bytes leads to a
        // buffer of 602. The loop repeats because the value may grow again in between.
        value.data.resize(static_cast<size_t>(value.size) + sizeof(wchar_t));
    }
}
} // namespace

std::optional<LegacyRegistry::DefaultValue> LegacyRegistry::readDefaultKey()
{
    const OpenKey key(mainKeyPath);
    if (!key)
        return std::nullopt;
    const auto value = queryValue(key.handle(), defaultValueName);
    if (!value)
        return std::nullopt;
    // Two levels of absence: no result means no key or value, a result without text means a value
    // of another type.
    if (!isTextType(value->type))
        return DefaultValue{std::nullopt};
    return DefaultValue{textOf(value->data, value->size)};
}

bool LegacyRegistry::deleteDefaultKey()
{
    const OpenKey key(mainKeyPath);
    return key && RegDeleteValueW(key.handle(), defaultValueName) == ERROR_SUCCESS;
}

std::optional<std::vector<LegacyRegistry::NamedValue>> LegacyRegistry::readNamedKeys()
{
    const OpenKey key(namedKeysPath);
    if (!key)
        return std::nullopt;
    DWORD longestName = 0;
    DWORD longestData = 0;
    if (RegQueryInfoKeyW(key.handle(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &longestName,
                         &longestData, nullptr, nullptr) != ERROR_SUCCESS)
        return std::nullopt;
    std::vector<NamedValue> values;
    // The measured name length leaves out the closing zero, which the enumeration needs room for.
    std::vector<wchar_t> name(static_cast<size_t>(longestName) + 1);
    std::vector<BYTE> data(static_cast<size_t>(longestData) + sizeof(wchar_t));
    for (DWORD index = 0;;)
    {
        DWORD nameLength = static_cast<DWORD>(name.size());
        DWORD size = static_cast<DWORD>(data.size());
        DWORD type = 0;
        const LSTATUS status =
            RegEnumValueW(key.handle(), index, name.data(), &nameLength, nullptr, &type, data.data(), &size);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        if (status == ERROR_MORE_DATA)
        {
            // The value grew since the key was measured: read the same index again with room for it.
            // Value names are at most 16383 characters long.
            name.resize(16384);
            const size_t needed = static_cast<size_t>(size) + sizeof(wchar_t);
            // Guarantees progress: with 100 bytes of room, a reported 300 gives 302, while a
            // reported 40 gives 200.
            data.resize(needed > data.size() ? needed : data.size() * 2);
            continue;
        }
        // An error midway drops the values collected so far, so the caller never takes a partial
        // list for the whole.
        if (status != ERROR_SUCCESS)
            return std::nullopt;
        NamedValue value{std::wstring(name.data(), nameLength), std::nullopt};
        if (isTextType(type))
            value.name = textOf(data, size);
        values.push_back(std::move(value));
        ++index;
    }
    return values;
}

// An empty `key` names the registry key's unnamed default value. False also when the value is
// already gone.
bool LegacyRegistry::deleteNamedKey(const std::wstring& key)
{
    const OpenKey opened(namedKeysPath);
    return opened && RegDeleteValueW(opened.handle(), key.c_str()) == ERROR_SUCCESS;
}
