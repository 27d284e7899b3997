#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Seals bytes with DPAPI for the current user (CryptProtectData without any prompt) and opens them
// again. A sealed blob starts with a format byte, then the DPAPI blob; an additional entropy ties the blobs
// to this program, so that another program of the same user cannot open them by chance.
class Dpapi
{
public:
    static constexpr std::uint8_t formatVersion = 1;

    // Absent when the system refuses; `error` then holds its error code.
    static std::optional<std::vector<std::uint8_t>> seal(std::string_view plain, unsigned long* error = nullptr);

    // Absent for anything this user's DPAPI does not open under this program's entropy: another format
    // byte, a damaged or cut blob, a blob of another user, machine or program.
    static std::optional<std::string> open(const std::vector<std::uint8_t>& sealed);

    // Overwrites the text's bytes, so that a key does not linger in freed memory.
    static void wipe(std::string& text);
};
