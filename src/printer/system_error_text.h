#pragma once

#include <string>

// A German text for an errno value, for the lines the backend writes to CUPS's log (the backend runs
// without the user's locale, so strerror would answer in English).
namespace SystemErrorText {

std::string of(int error);

} // namespace SystemErrorText
