#pragma once

#include <string>

// Asks the program in the user's session to open a stored document: the D-Bus call
// org.freedesktop.Application.Open on the name de.tessaro.Brevimo, object /de/tessaro/Brevimo, with the
// document's file URI. The bus starts the program when it is not running.
namespace OpenRequest {

// Calls Open on the bus at `busAddress` and waits a few seconds at most for the answer. Empty when the
// program took the document, else the D-Bus error's name.
std::string send(const std::string& busAddress, const std::string& documentPath);

// As `send`, in a child process that is given `limit` for all of it: a bus that takes the connection but
// never answers would otherwise hold the backend for the client library's own timeout and then end it,
// and the print server would take a job whose document is safely in the inbox for a failed one. Past the
// limit the child is killed and the answer is org.freedesktop.DBus.Error.Timeout.
std::string sendWithin(const std::string& busAddress, const std::string& documentPath, int limitMs);

} // namespace OpenRequest
