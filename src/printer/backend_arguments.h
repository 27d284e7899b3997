#pragma once

#include <optional>
#include <string>
#include <string_view>

// What CUPS hands the backend: no arguments for device discovery, else "job-id user title copies options
// [file]". Copies mean nothing to a fax document; of the options only the document's name is kept.
struct BackendArguments
{
    enum class Kind
    {
        Discovery,
        Job,
        Wrong,
    };

    Kind kind = Kind::Wrong;
    // Digits only: it becomes part of a file name.
    std::string jobId;
    std::string user;
    std::string title;
    // The name the printing program gave the document ("document-name-supplied"); empty when none.
    std::string documentName;
    // The document; without it the document comes from standard input.
    std::optional<std::string> file;

    static BackendArguments parse(int argc, const char* const* argv);
    // The value of option `name` in CUPS's option text ("a=1 b='x y' c=\"z\"", a backslash takes the next
    // character as it is); empty when it is not there.
    static std::string option(std::string_view options, std::string_view name);
};
