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
// The subject of the certificate an update installer must be signed with, and that of its issuer:
// "KEY=value" parts separated by ";".
QString installerPublisher();
QString installerIssuer();
// The largest update installer that is downloaded, in bytes (0 or unreadable: none is).
qint64 updateSizeLimit();
// Whether update installers may come over plain http from a loopback address (a setting for tests).
bool updateLoopbackHttp();
// The most recipients one job sent from the command line may have (0 or unreadable: none).
int recipientLimit();
} // namespace BuildSettings
