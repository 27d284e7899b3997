#pragma once

#include <string>

// The tally of a run: each failed check prints one line, the run ends with "N passed, N failed".
class Checks
{
public:
    // Counts one check; when it does not hold, prints "FAIL {group}: {what}".
    bool expect(bool holds, const std::string& what);
    void setGroup(std::string group) { _group = std::move(group); }

    int passed() const { return _passed; }
    int failed() const { return _failed; }

private:
    std::string _group;
    int _passed = 0;
    int _failed = 0;
};

std::string utf8(const std::wstring& text);
// The folder of the running test executable, with a trailing backslash; the fixtures lie beside it.
std::wstring ownFolder();

void checkLegacyRegistry(Checks& checks);
void checkDpapi(Checks& checks);
void checkInstallerTrust(Checks& checks);
void checkInstallerLaunch(Checks& checks);
void checkPrivateFolder(Checks& checks);
void checkSystemFacts(Checks& checks);
void checkWindowTopmost(Checks& checks);
