// Input: one byte choosing the record reader, then the JSON text of the object.
#include "utils/exception.h"
#include "vezOre/models/address.h"
#include "vezOre/models/fax_job.h"
#include "vezOre/models/fax_job_recipient.h"
#include "vezOre/models/version_data.h"
#include "vezOre/models/vezore_list_result.h"
#include "vezOre/response_decoder.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {
void read(std::uint8_t which, const VezOreJson::Json& json)
{
    switch (which % 9)
    {
    case 0:
        (void)FaxJob::fromJson(json);
        break;
    case 1:
        (void)FaxJobOptions::fromJson(json).toJson().dump();
        break;
    case 2:
        (void)FaxJobInfo::fromJson(json);
        break;
    case 3:
        (void)FaxJobStatistics::fromJson(json);
        break;
    case 4:
        (void)FaxJobRecipient::fromJson(json).toJson().dump();
        break;
    case 5:
        (void)Address::fromJson(json).getDisplayName();
        break;
    case 6:
        (void)VersionData::fromMap(json).updateAvailable();
        break;
    case 7:
        (void)VezOreListResult<FaxJob>::fromJson(json);
        break;
    default:
        (void)VezOreJson::textForm(json);
        break;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    // Read as the client reads every answer, with its bound on nesting.
    const auto json = ResponseDecoder::parseJson(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    if (!json)
        return 0;
    try
    {
        read(data[0], *json);
    }
    catch (const Exception&)
    {
        // Format and type errors are the readers' expected answers to bad input.
    }
    return 0;
}
