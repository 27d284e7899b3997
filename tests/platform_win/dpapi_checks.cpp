/*
 * Checks sealing with the Windows data protection: texts must come back byte for byte, and blobs
 * that were altered, cut or sealed with other entropy must be refused. The refusals start from one
 * good blob and derive the bad ones from it, while the foreign blobs come straight from
 * CryptProtectData. Failures go into the tally, so one bad row does not stop the others.
 */
#include "checks.h"
#include "platform/win/dpapi.h"

#include <windows.h>

#include <dpapi.h>

#include <algorithm>
#include <functional>

namespace {
using Bytes = std::vector<std::uint8_t>;

void roundTrips(Checks& checks)
{
    // The text with a zero byte needs its length of 9 (4 + 1 + 4); without it the string would end
    // after "with".
    const std::string texts[] = {
        "A1b2C3d4E5f6G7h8I9j0K1l2M3n4O5p6",
        "",
        "Schl\xc3\xbcssel-\xc3\x9f-\xe2\x82\xac",
        std::string("with\0zero", 9),
        std::string(4000, 'x'),
    };
    for (const std::string& text : texts)
    {
        const std::string what = "\"" + text.substr(0, 40) + "\" (" + std::to_string(text.size()) + " bytes)";
        unsigned long error = 0;
        const auto sealed = Dpapi::seal(text, &error);
        // Without a blob the checks below would dereference an empty optional.
        if (!checks.expect(sealed.has_value(), what + " sealed, error " + std::to_string(error)))
            continue;
        checks.expect(sealed->front() == Dpapi::formatVersion, what + " starts with the format byte");
        // The empty text would be found at the very start, and a text of a few bytes could turn up
        // by chance.
        checks.expect(text.size() < 4 ||
                          std::search(sealed->begin(), sealed->end(), text.begin(), text.end()) == sealed->end(),
                      what + " not readable in the sealed bytes");
        checks.expect(Dpapi::seal(text) != sealed, what + " sealed twice gives two blobs");
        checks.expect(Dpapi::open(*sealed) == text, what + " opens to the same bytes");
    }
}

// A blob of the same user, sealed by a program that used other (or no) entropy.
Bytes foreignBlob(const char* entropyText)
{
    std::string plain = "A1b2C3d4E5f6G7h8I9j0K1l2M3n4O5p6";
    DATA_BLOB in{static_cast<DWORD>(plain.size()), reinterpret_cast<BYTE*>(plain.data())};
    std::string entropy = entropyText ? entropyText : "";
    DATA_BLOB extra{static_cast<DWORD>(entropy.size()), reinterpret_cast<BYTE*>(entropy.data())};
    DATA_BLOB out{};
    if (!CryptProtectData(&in, L"other", entropyText ? &extra : nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                          &out))
        return {};
    // The right format byte goes in front, so the refusal has to come from the entropy and not
    // from the form.
    Bytes blob{Dpapi::formatVersion};
    blob.insert(blob.end(), out.pbData, out.pbData + out.cbData);
    // CryptProtectData allocates the output, and the caller must release it with LocalFree once it
    // is copied.
    LocalFree(out.pbData);
    return blob;
}

void refusals(Checks& checks)
{
    const auto sealed = Dpapi::seal("A1b2C3d4E5f6G7h8I9j0K1l2M3n4O5p6");
    if (!checks.expect(sealed.has_value(), "sealed"))
        return;
    const Bytes good = *sealed;
    // Works on a copy, so each row differs from the good blob by its own change alone.
    const auto changed = [&](const std::function<void(Bytes&)>& change) {
        Bytes blob = good;
        change(blob);
        return blob;
    };
    const std::pair<const char*, Bytes> rows[] = {
        {"nothing", Bytes{}},
        {"the format byte alone", Bytes{Dpapi::formatVersion}},
        {"another format byte", changed([](Bytes& b) { b[0] = Dpapi::formatVersion + 1; })},
        {"no format byte", Bytes(good.begin() + 1, good.end())},
        {"a changed byte near the start", changed([](Bytes& b) { b[8] ^= 0x01; })},
        {"a changed byte in the middle", changed([](Bytes& b) { b[b.size() / 2] ^= 0x01; })},
        {"a changed last byte", changed([](Bytes& b) { b.back() ^= 0x80; })},
        {"cut by one byte", Bytes(good.begin(), good.end() - 1)},
        {"cut in half", Bytes(good.begin(), good.begin() + static_cast<long>(good.size() / 2))},
        {"random bytes", changed([](Bytes& b) {
             // Starts at 1 to keep the format byte valid. The values are fixed, so each run tests
             // the same bytes: index 1 gives 48, index 7 gives 270, stored as 14.
             for (size_t i = 1; i < b.size(); ++i)
                 b[i] = static_cast<std::uint8_t>(i * 37 + 11);
         })},
        {"another program's entropy", foreignBlob("Another program")},
        {"no entropy", foreignBlob(nullptr)},
    };
    // The control for the rows below: an open that refused everything would pass them all.
    checks.expect(Dpapi::open(good).has_value(), "the unchanged blob opens");
    for (const auto& [what, blob] : rows)
        checks.expect(!Dpapi::open(blob).has_value(), std::string("refused: ") + what);
}
} // namespace

void checkDpapi(Checks& checks)
{
    roundTrips(checks);
    refusals(checks);
}
