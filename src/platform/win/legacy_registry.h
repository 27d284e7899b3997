#pragma once

#include <optional>
#include <string>
#include <vector>

// The account keys that the 2.x generation kept in the current user's registry, read and deleted with
// Win32 alone: "SOFTWARE\Norvane\Brevimo" value "AutorisierungsKey" (the default key), and under
// "SOFTWARE\Norvane\Brevimo\NamedKeys" one value per account, named by the key, holding the account name.
// Both keys are opened with full access; a key that cannot be opened yields nothing. Text is the data of a
// REG_SZ, REG_EXPAND_SZ (not expanded) or REG_LINK value up to its first zero character; values of other
// types are reported without text and never touched.
class LegacyRegistry
{
public:
    struct NamedValue
    {
        std::wstring key;                 // the value's name
        std::optional<std::wstring> name; // the value's data; absent when it is not of a text type
    };

    struct DefaultValue
    {
        std::optional<std::wstring> key; // absent when the value is not of a text type
    };

    // Absent when the main key cannot be opened or has no "AutorisierungsKey" value.
    static std::optional<DefaultValue> readDefaultKey();
    static bool deleteDefaultKey();

    // Absent when "NamedKeys" cannot be opened; else its values in the registry's enumeration order.
    static std::optional<std::vector<NamedValue>> readNamedKeys();
    static bool deleteNamedKey(const std::wstring& key);

    static constexpr wchar_t mainKeyPath[] = L"SOFTWARE\\Norvane\\Brevimo";
    static constexpr wchar_t namedKeysPath[] = L"SOFTWARE\\Norvane\\Brevimo\\NamedKeys";
    static constexpr wchar_t defaultValueName[] = L"AutorisierungsKey";
};
