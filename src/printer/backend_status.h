#pragma once

// The exit codes of a CUPS backend, as cups/backend.h numbers them (cups_backend_t). Only the ones this
// backend uses; the header itself is not needed to build.
namespace BackendStatus {

// The document is in the user's inbox.
inline constexpr int ok = 0;
// The document could not be stored; CUPS applies the queue's error policy and keeps the job.
inline constexpr int failed = 1;
// The job can never succeed (unknown user, not a PDF); CUPS cancels it.
inline constexpr int cancel = 5;

} // namespace BackendStatus

#if __has_include(<cups/backend.h>)
#include <cups/backend.h>
static_assert(BackendStatus::ok == CUPS_BACKEND_OK && BackendStatus::failed == CUPS_BACKEND_FAILED &&
              BackendStatus::cancel == CUPS_BACKEND_CANCEL);
#endif
