/*
 * Wraps the two DPAPI calls so that callers deal with standard containers only. seal() puts the
 * format byte before the system's blob, and open() checks and strips it again; both pass the same
 * entropy. Buffers returned by DPAPI are copied and then released with LocalFree.
 */
#include "platform/win/dpapi.h"

#include <windows.h>

#include <dpapi.h>

namespace {
constexpr char entropyText[] = "Tessaro Brevimo account key";

DATA_BLOB entropy()
{
    // Without the terminating zero. These exact bytes are needed for opening too: any change makes
    // blobs sealed earlier unreadable.
    return DATA_BLOB{static_cast<DWORD>(sizeof entropyText - 1),
                     reinterpret_cast<BYTE*>(const_cast<char*>(entropyText))};
}
} // namespace

std::optional<std::vector<std::uint8_t>> Dpapi::seal(std::string_view plain, unsigned long* error)
{
    DATA_BLOB in{static_cast<DWORD>(plain.size()), reinterpret_cast<BYTE*>(const_cast<char*>(plain.data()))};
    DATA_BLOB extra = entropy();
    DATA_BLOB out{};
    if (!CryptProtectData(&in, L"Brevimo", &extra, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
    {
        if (error)
            *error = GetLastError();
        return std::nullopt;
    }
    std::vector<std::uint8_t> sealed;
    sealed.reserve(static_cast<size_t>(out.cbData) + 1);
    sealed.push_back(formatVersion);
    sealed.insert(sealed.end(), out.pbData, out.pbData + out.cbData);
    LocalFree(out.pbData);
    return sealed;
}

std::optional<std::string> Dpapi::open(const std::vector<std::uint8_t>& sealed)
{
    // The format byte and at least one byte of the blob; the size check also keeps front() from an
    // empty vector.
    if (sealed.size() < 2 || sealed.front() != formatVersion)
        return std::nullopt;
    DATA_BLOB in{static_cast<DWORD>(sealed.size() - 1), const_cast<BYTE*>(sealed.data() + 1)};
    DATA_BLOB extra = entropy();
    DATA_BLOB out{};
    if (!CryptUnprotectData(&in, nullptr, &extra, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return std::nullopt;
    std::string plain(reinterpret_cast<const char*>(out.pbData), out.cbData);
    // The system's buffer holds the plain text too, so it is overwritten before it is released.
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return plain;
}

void Dpapi::wipe(std::string& text)
{
    SecureZeroMemory(text.data(), text.size());
}
