/*
 * Checks LegacyRegistry's reading and deleting against the current user's real registry hive.
 * Small helpers build keys and values with plain Win32 calls, the check groups then call
 * LegacyRegistry, and its results are compared with the rows written or with what the helpers see
 * in the registry. The registry is the state shared by the groups, so each group clears the vendor
 * key before its first write. The groups can therefore run in another order, but not at the same
 * time.
 */
#include "checks.h"
#include "platform/win/legacy_registry.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {
// The checks count on LegacyRegistry's key paths lying below this key, because removeAll clears
// nothing else.
constexpr wchar_t vendorPath[] = L"SOFTWARE\\Norvane";

using Bytes = std::vector<std::uint8_t>;

// Gives the raw UTF-16 bytes for a registry value. The length comes from size() and not from a
// terminator, so embedded zeros survive: the five characters of "ab\0cd" give 10 bytes, or 12 with
// the closing zero.
Bytes textBytes(const std::wstring& text, bool withZero = true)
{
    const auto* begin = reinterpret_cast<const std::uint8_t*>(text.data());
    Bytes bytes(begin, begin + text.size() * sizeof(wchar_t));
    if (withZero)
        bytes.insert(bytes.end(), sizeof(wchar_t), 0);
    return bytes;
}

// Return codes are ignored, so an absent key counts as cleared. Whatever the running account has
// stored below the vendor key goes as well.
void removeAll()
{
    RegDeleteTreeW(HKEY_CURRENT_USER, vendorPath);
    // Takes the vendor key itself if the tree deletion left it; missingKeys needs to start without
    // it.
    RegDeleteKeyW(HKEY_CURRENT_USER, vendorPath);
}

// An existing key is opened and left as it is, so true means that the key is there, not that it is
// new. Missing parent keys are created along the way.
bool createKey(const wchar_t* path)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// Creates the key on demand, so callers need no createKey first. Type and byte count are passed on
// as given, which lets a row pair any type with any data, such as a string without its closing
// zero.
bool setValue(const wchar_t* path, const std::wstring& name, DWORD type, const Bytes& data)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    const LSTATUS status = RegSetValueExW(key, name.c_str(), 0, type, data.data(), static_cast<DWORD>(data.size()));
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

bool setText(const wchar_t* path, const std::wstring& name, const std::wstring& text)
{
    return setValue(path, name, REG_SZ, textBytes(text));
}

// Opens instead of creating, so that the question does not bring the key into being. Any failure
// to open counts as absent.
bool keyExists(const wchar_t* path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// The value names as the registry enumerates them, read independently of the code under test.
std::vector<std::wstring> valueNames(const wchar_t* path)
{
    std::vector<std::wstring> names;
    HKEY key = nullptr;
    // A missing key and a key without values both give an empty list; where the difference
    // matters, keyExists has to be asked too.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return names;
    for (DWORD index = 0;; ++index)
    {
        // A value name has at most 16383 characters; one more makes room for the closing zero.
        wchar_t name[16384];
        // Set anew in each round, because the call replaces the buffer size with the length of the
        // name it found, without the zero.
        DWORD length = 16384;
        if (RegEnumValueW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.emplace_back(name, length);
    }
    RegCloseKey(key);
    return names;
}

// Compares names exactly, including case, although the registry itself ignores case when it looks
// up a value.
bool hasValue(const wchar_t* path, const std::wstring& name)
{
    const auto names = valueNames(path);
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The quotes keep an empty text, shown as "", apart from an absent one in the messages.
std::string shown(const std::optional<std::wstring>& text)
{
    return text ? "\"" + utf8(*text) + "\"" : std::string("absent");
}

void missingKeys(Checks& checks)
{
    removeAll();
    checks.expect(!LegacyRegistry::readDefaultKey(), "no main key: no default key");
    checks.expect(!LegacyRegistry::readNamedKeys(), "no NamedKeys key: no named keys");
    checks.expect(!LegacyRegistry::deleteDefaultKey(), "no main key: nothing deleted");
    checks.expect(!LegacyRegistry::deleteNamedKey(L"A1b2"), "no NamedKeys key: nothing deleted");
    // Has to come before the first createKey, since it proves that the four calls above left the
    // registry untouched.
    checks.expect(!keyExists(LegacyRegistry::mainKeyPath), "reading and deleting create no key");

    createKey(LegacyRegistry::mainKeyPath);
    checks.expect(!LegacyRegistry::readDefaultKey(), "main key without AutorisierungsKey: no default key");
    checks.expect(!LegacyRegistry::readNamedKeys(), "main key only: no named keys");
    createKey(LegacyRegistry::namedKeysPath);
    const auto none = LegacyRegistry::readNamedKeys();
    checks.expect(none && none->empty(), "empty NamedKeys key: an empty list, not an absent one");
}

void defaultAndTwoNamedKeys(Checks& checks)
{
    removeAll();
    const std::wstring defaultKey = L"A1b2C3d4E5f6G7h8I9j0K1l2M3n4O5p6";
    // Created in an order that is not the alphabetical one, to tell the registry's order from a sorted one.
    const std::vector<std::pair<std::wstring, std::wstring>> named = {
        {L"Zz9y8x7w6v5u4t3s2r1q0p9o8n7m6l5k", L"Praxis Müller"},
        {L"Aa1b2c3d4e5f6g7h8i9j0k1l2m3n4o5p", L"Büro \\ Süd"},
    };
    setText(LegacyRegistry::mainKeyPath, LegacyRegistry::defaultValueName, defaultKey);
    setText(LegacyRegistry::mainKeyPath, L"InstallPath", L"C:\\Brevimo");
    for (const auto& [key, name] : named)
        setText(LegacyRegistry::namedKeysPath, key, name);

    const auto read = LegacyRegistry::readDefaultKey();
    checks.expect(read && read->key == defaultKey,
                  "default key read as stored, got " + shown(read ? read->key : std::nullopt));
    const auto values = LegacyRegistry::readNamedKeys();
    const auto order = valueNames(LegacyRegistry::namedKeysPath);
    // Both sizes are checked first because the loop indexes the two lists side by side.
    if (checks.expect(values && values->size() == 2 && order.size() == 2, "two named keys read"))
    {
        for (size_t i = 0; i < 2; ++i)
        {
            const auto& value = (*values)[i];
            // Looked up by name, since the enumeration may return the two values in another order
            // than they were written.
            const auto stored = std::find_if(named.begin(), named.end(), [&](auto& n) { return n.first == value.key; });
            checks.expect(value.key == order[i], "named key " + std::to_string(i) + " in the registry's order");
            checks.expect(stored != named.end() && value.name == stored->second,
                          "named key " + utf8(value.key) + " with its account name, got " + shown(value.name));
        }
    }

    // The program deletes exactly what it imported: the default value and the named values it read.
    checks.expect(LegacyRegistry::deleteDefaultKey(), "default key deleted");
    for (const auto& [key, name] : named)
        checks.expect(LegacyRegistry::deleteNamedKey(key), "named key " + utf8(key) + " deleted");
    checks.expect(!hasValue(LegacyRegistry::mainKeyPath, LegacyRegistry::defaultValueName), "default value gone");
    checks.expect(valueNames(LegacyRegistry::namedKeysPath).empty(), "named values gone");
    checks.expect(hasValue(LegacyRegistry::mainKeyPath, L"InstallPath"), "other value of the main key kept");
    // The empty list above would also come from a deleted key, so the keys themselves are checked
    // here.
    checks.expect(keyExists(LegacyRegistry::mainKeyPath) && keyExists(LegacyRegistry::namedKeysPath), "both keys stay");
    checks.expect(!LegacyRegistry::readDefaultKey(), "after deletion no default key");
    checks.expect(!LegacyRegistry::deleteDefaultKey(), "a second deletion of the default key fails");
}

// Which value types count as text, and what text the data gives.
void valueTypes(Checks& checks)
{
    // One stored value and the text expected from it. An absent text means that the value is found
    // but does not count as text, which differs from no value at all. The label also names the
    // value in the second half, so it must be unique and plain ASCII.
    struct Row
    {
        const char* what;
        DWORD type;
        Bytes data;
        std::optional<std::wstring> text;
    };
    const std::wstring longText(5000, L'k');
    // The explicit length of 4 keeps both zeros of the literal; textBytes adds one more, giving
    // the double zero that ends a list of strings.
    const Bytes multi = textBytes(std::wstring(L"a\0b\0", 4));
    const Bytes dword = {42, 0, 0, 0};
    const Row rows[] = {
        {"plain string", REG_SZ, textBytes(L"A1b2C3d4"), L"A1b2C3d4"},
        {"string without terminating zero", REG_SZ, textBytes(L"A1b2C3d4", false), L"A1b2C3d4"},
        {"empty string", REG_SZ, textBytes(L""), L""},
        {"string of no bytes", REG_SZ, Bytes{}, L""},
        {"text up to the first zero", REG_SZ, textBytes(std::wstring(L"ab\0cd", 5)), L"ab"},
        {"not ASCII", REG_SZ, textBytes(L"Schlüssel-ß-€"), L"Schlüssel-ß-€"},
        {"longer than the first buffer", REG_SZ, textBytes(longText), longText},
        {"expandable string, not expanded", REG_EXPAND_SZ, textBytes(L"%TEMP%\\key"), L"%TEMP%\\key"},
        {"link", REG_LINK, textBytes(L"A1b2C3d4", false), L"A1b2C3d4"},
        {"number", REG_DWORD, dword, std::nullopt},
        {"binary", REG_BINARY, textBytes(L"A1b2C3d4"), std::nullopt},
        {"list of strings", REG_MULTI_SZ, multi, std::nullopt},
    };
    removeAll();
    for (const Row& row : rows)
    {
        const std::string what = row.what;
        // Each row overwrites the same value, type included, so no clearing is needed between
        // rows.
        setValue(LegacyRegistry::mainKeyPath, LegacyRegistry::defaultValueName, row.type, row.data);
        const auto read = LegacyRegistry::readDefaultKey();
        // Two conditions in one: the value must be reported as present, and its text must match,
        // where for the number, binary and list rows both sides are absent.
        checks.expect(read && read->key == row.text, "default value, " + what + ": expected " + shown(row.text) +
                                                         ", got " +
                                                         (read ? shown(read->key) : std::string("no value")));
        checks.expect(hasValue(LegacyRegistry::mainKeyPath, LegacyRegistry::defaultValueName),
                      "default value, " + what + ": reading leaves it in place");
    }

    // The same types as named values, read in one enumeration.
    removeAll();
    for (const Row& row : rows)
    {
        const std::string what = row.what;
        setValue(LegacyRegistry::namedKeysPath, std::wstring(what.begin(), what.end()), row.type, row.data);
    }
    const auto values = LegacyRegistry::readNamedKeys();
    if (!checks.expect(values && values->size() == std::size(rows), "every named value enumerated"))
        return;
    for (const Row& row : rows)
    {
        const std::string what = row.what;
        const std::wstring key(what.begin(), what.end());
        const auto value = std::find_if(values->begin(), values->end(), [&](const auto& v) { return v.key == key; });
        checks.expect(value != values->end() && value->name == row.text,
                      "named value, " + what + ": expected " + shown(row.text) + ", got " +
                          (value != values->end() ? shown(value->name) : std::string("no value")));
    }
}

// A default of another type is neither imported nor deleted; the named keys beside it still are, and a
// named value that is no text stays too.
void nonTextLeftInPlace(Checks& checks)
{
    removeAll();
    setValue(LegacyRegistry::mainKeyPath, LegacyRegistry::defaultValueName, REG_DWORD, Bytes{1, 0, 0, 0});
    // Backslash and slash are allowed in a value name, though a backslash separates keys in a
    // path; reading and deleting must take the name whole.
    setText(LegacyRegistry::namedKeysPath, L"Schlüssel\\mit/Zeichen", L"Konto 1");
    setValue(LegacyRegistry::namedKeysPath, L"K2", REG_BINARY, Bytes{1, 2, 3});
    setText(LegacyRegistry::namedKeysPath, L"K3", L"Konto 3");

    const auto defaultValue = LegacyRegistry::readDefaultKey();
    checks.expect(defaultValue && !defaultValue->key, "a number as default: present without text");
    const auto values = LegacyRegistry::readNamedKeys();
    if (!checks.expect(values && values->size() == 3, "three named values read"))
        return;
    // Runs over the list already read, so deleting values does not disturb an enumeration in
    // progress.
    for (const auto& value : *values)
    {
        if (value.name)
            checks.expect(LegacyRegistry::deleteNamedKey(value.key), "text value " + utf8(value.key) + " deleted");
    }
    checks.expect(hasValue(LegacyRegistry::mainKeyPath, LegacyRegistry::defaultValueName),
                  "the default of another type stays");
    checks.expect(valueNames(LegacyRegistry::namedKeysPath) == std::vector<std::wstring>{L"K2"},
                  "only the named value that is no text stays");
    removeAll();
}
} // namespace

void checkLegacyRegistry(Checks& checks)
{
    missingKeys(checks);
    defaultAndTwoNamedKeys(checks);
    valueTypes(checks);
    nonTextLeftInPlace(checks);
}
