#pragma once

#include <string>
#include <string_view>

// The name a print job's document gets in the inbox: "{title}-{job-id}.pdf", the form the program reads
// the title back from.
namespace JobFileName {

// The title as part of a file name: every path separator ("/", "\") and control character (C0, DEL, C1,
// the line and paragraph separators and the bidirectional controls that can disguise a name) becomes
// "_", and so does every byte that is not part of valid UTF-8; leading dots and spaces and trailing
// spaces go; at most 100 characters and at most 200 bytes, cut before the word that does not fit whole
// (a single word too long is cut between characters); an empty result is "Dokument".
std::string safeTitle(std::string_view title);

// What the print server calls a job that was sent without a name.
inline constexpr std::string_view untitled = "Untitled";

// The job's title: the one the print server hands over, unless that is empty or its stand-in "Untitled";
// then the name the printing program gave the document (without folders and extension), which may be
// empty as well (safeTitle makes "Dokument" of that).
std::string_view titleOf(std::string_view title, std::string_view documentName);

// The file name of the given attempt: the first is "{title}-{jobId}.pdf", a later one, for a name that
// is taken, "{title} ({attempt})-{jobId}.pdf".
std::string of(std::string_view safeTitle, std::string_view jobId, int attempt);

// The most attempts before the backend gives up on a free name.
inline constexpr int maxAttempts = 99;

} // namespace JobFileName
