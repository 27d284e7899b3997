#include "printer/job_file_name.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace {

constexpr std::size_t maxCharacters = 100;
// With the job number (at most 10 digits), a counter and the extension, the name stays below the 255
// bytes a file name may have.
constexpr std::size_t maxBytes = 200;

struct Character
{
    char32_t code;
    std::string_view bytes;
};

// The next character of valid UTF-8 at the start of text, or nothing when its first byte starts no valid
// sequence (overlong forms, surrogates and values above U+10FFFF are not valid).
std::optional<Character> nextCharacter(std::string_view text)
{
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t first = byte(0);
    if (first < 0x80)
        return Character{first, text.substr(0, 1)};
    std::size_t length = 0;
    char32_t code = 0;
    char32_t least = 0;
    if ((first & 0xE0) == 0xC0)
    {
        length = 2;
        code = first & 0x1F;
        least = 0x80;
    }
    else if ((first & 0xF0) == 0xE0)
    {
        length = 3;
        code = first & 0x0F;
        least = 0x800;
    }
    else if ((first & 0xF8) == 0xF0)
    {
        length = 4;
        code = first & 0x07;
        least = 0x10000;
    }
    else
        return std::nullopt;
    if (text.size() < length)
        return std::nullopt;
    for (std::size_t i = 1; i < length; ++i)
    {
        if ((byte(i) & 0xC0) != 0x80)
            return std::nullopt;
        code = (code << 6) | (byte(i) & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return std::nullopt;
    return Character{code, text.substr(0, length)};
}

bool isUnsafe(char32_t code)
{
    return code < 0x20 || code == 0x7F || (code >= 0x80 && code <= 0x9F) || code == U'/' || code == U'\\' ||
           code == 0x061C || code == 0x200E || code == 0x200F || (code >= 0x2028 && code <= 0x202E) ||
           (code >= 0x2066 && code <= 0x2069);
}

} // namespace

namespace JobFileName {

std::string safeTitle(std::string_view title)
{
    std::vector<std::string_view> characters;
    while (!title.empty())
    {
        const std::optional<Character> next = nextCharacter(title);
        if (!next || isUnsafe(next->code))
            characters.push_back("_");
        else
            characters.push_back(next->bytes);
        title.remove_prefix(next ? next->bytes.size() : 1);
    }

    std::size_t start = 0;
    while (start < characters.size() && (characters[start] == "." || characters[start] == " "))
        ++start;
    std::string safe;
    std::size_t count = 0;
    std::size_t i = start;
    // Where the last word before the cut ends (the byte size of the text before its blank).
    std::size_t lastWordEnd = 0;
    for (; i < characters.size() && count < maxCharacters; ++i, ++count)
    {
        if (safe.size() + characters[i].size() > maxBytes)
            break;
        if (characters[i] == " " && !safe.empty() && safe.back() != ' ')
            lastWordEnd = safe.size();
        safe += characters[i];
    }
    // A title that is cut loses the word it would cut in half, unless it is a single word.
    if (i < characters.size() && characters[i] != " " && lastWordEnd > 0)
        safe.resize(lastWordEnd);
    while (!safe.empty() && safe.back() == ' ')
        safe.pop_back();
    return safe.empty() ? std::string("Dokument") : safe;
}

std::string_view titleOf(std::string_view title, std::string_view documentName)
{
    if (title != untitled && !title.empty())
        return title;
    // The document's own name, without folders and extension.
    const std::size_t slash = documentName.find_last_of("/\\");
    if (slash != std::string_view::npos)
        documentName.remove_prefix(slash + 1);
    const std::size_t dot = documentName.rfind('.');
    if (dot != std::string_view::npos && dot > 0)
        documentName = documentName.substr(0, dot);
    return documentName;
}

std::string of(std::string_view safeTitle, std::string_view jobId, int attempt)
{
    std::string name(safeTitle);
    if (attempt > 1)
        name += " (" + std::to_string(attempt) + ")";
    name += "-";
    name += jobId;
    name += ".pdf";
    return name;
}

} // namespace JobFileName
