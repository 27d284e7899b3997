// Input: one byte choosing the status, a content-type line, then the body.
#include "utils/exception.h"
#include "vezOre/response_decoder.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    static constexpr int statuses[] = {200, 201, 204, 300, 400, 401, 403, 404, 409, 500};
    const int status = statuses[data[0] % std::size(statuses)];
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    const qsizetype lineEnd = rest.indexOf('\n');
    std::optional<QByteArray> contentType;
    if (lineEnd > 0)
        contentType = rest.left(lineEnd);
    const QByteArray body = lineEnd >= 0 ? rest.mid(lineEnd + 1) : rest;
    try
    {
        const QString text = ResponseDecoder::decodeBody(body, contentType);
        (void)ResponseDecoder::loggedBody(text);
        const auto answer = ResponseDecoder::interpret(status, text);
        if (!answer.is_object())
            __builtin_trap();
    }
    catch (const Exception&)
    {
        // Every failure the service can cause is one of the program's own exceptions.
    }
    return 0;
}
