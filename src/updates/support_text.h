#pragma once

#include "platform/system_info.h"

#include <QString>

#include <optional>

// The support information the user can copy: eight lines, "Version", "Revision", "System" (with the
// display version in parentheses), "System-Memory" (MB), "CPU-Cores", "Benutzer", "API-Endpoint" and
// "PDF-Datei". A fact that could not be read reads null; without an input document the last line ends
// after its label.
QString supportText(const QString& version, const QString& revision, const SystemInfo::Facts& facts,
                    const QString& apiEndpoint, const std::optional<QString>& inputFile);
