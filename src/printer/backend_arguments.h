#pragma once

#include <optional>
#include <string>

// What CUPS hands the backend: no arguments for device discovery, else "job-id user title copies options
// [file]". Copies and options mean nothing to a fax document and are not kept.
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
    // The document; without it the document comes from standard input.
    std::optional<std::string> file;

    static BackendArguments parse(int argc, const char* const* argv);
};
