/*
 * Sorts the command line by its argument count and then checks the job's fields. The kind starts
 * as Wrong and becomes Job only after the last check, so a rejected call may carry filled fields
 * but still reads as Wrong.
 */
#include "printer/backend_arguments.h"

#include <algorithm>

namespace {

// A job number as CUPS writes it: 1 to 10 decimal digits.
bool isJobId(const std::string& text)
{
    return !text.empty() && text.size() <= 10 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

BackendArguments BackendArguments::parse(int argc, const char* const* argv)
{
    BackendArguments arguments;
    if (argc <= 1)
    {
        arguments.kind = Kind::Discovery;
        return arguments;
    }
    // argc counts the program's own name: 6 means five arguments and no file, 7 means a file
    // follows.
    if (argc != 6 && argc != 7)
        return arguments;
    arguments.jobId = argv[1];
    arguments.user = argv[2];
    arguments.title = argv[3];
    arguments.documentName = option(argv[5], "document-name-supplied");
    if (argc == 7)
        arguments.file = std::string(argv[6]);
    if (!isJobId(arguments.jobId) || arguments.user.empty() || (arguments.file && arguments.file->empty()))
        return arguments;
    arguments.kind = Kind::Job;
    return arguments;
}

std::string BackendArguments::option(std::string_view options, std::string_view name)
{
    std::size_t at = 0;
    while (at < options.size())
    {
        while (at < options.size() && options[at] == ' ')
            ++at;
        std::string key;
        while (at < options.size() && options[at] != '=' && options[at] != ' ')
            key += options[at++];
        std::string value;
        if (at < options.size() && options[at] == '=')
        {
            ++at;
            char quote = 0;
            for (; at < options.size(); ++at)
            {
                const char c = options[at];
                if (c == '\\' && at + 1 < options.size())
                    value += options[++at];
                else if (quote && c == quote)
                    quote = 0;
                else if (!quote && (c == '\'' || c == '"'))
                    quote = c;
                else if (!quote && c == ' ')
                    break;
                else
                    value += c;
            }
        }
        // Compared only once the value is consumed, so a name inside another option's quoted value
        // never matches. The first match wins.
        if (key == name)
            return value;
    }
    return {};
}
