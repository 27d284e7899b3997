#pragma once

#include <QString>

// Facts fixed when the program is built: its version, the addresses it talks to and the data it shows
// about its maker.
namespace BuildSettings {
QString version();
QString revision();
QString apiBaseUrl();
QString helpUrl();
QString websiteUrl();
QString portalUrl();
QString contact();
QString installerPublisher();
} // namespace BuildSettings
