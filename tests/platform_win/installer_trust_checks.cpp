#include "checks.h"
#include "platform/win/installer_trust.h"

#include <windows.h>

#include <wincrypt.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

// The fixtures beside the executable (scripts/build-win-tests makes them with fresh keys each time):
//   installer-unsigned.exe   a program without signature
//   installer-signed.exe     the same, signed by "Brevimo Testherausgeber" under the test root
//   installer-unknown-issuer.exe  signed by the same name under a root that is neither trusted nor carried
//   installer-impostor.exe   signed by the same name under another root of the same name, which the
//                            signature carries along
//   test-root.der            the test root, which only these checks trust
namespace {
const std::wstring publisher = L"Brevimo Testherausgeber";

using Bytes = std::vector<char>;

Bytes readFile(const std::wstring& path)
{
    std::ifstream in(path.c_str(), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

bool writeFile(const std::wstring& path, const Bytes& bytes)
{
    std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

bool trustTestRoot(const std::wstring& derPath)
{
    const Bytes der = readFile(derPath);
    if (der.empty())
        return false;
    const HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root");
    if (!store)
        return false;
    const BOOL added =
        CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
                                         static_cast<DWORD>(der.size()), CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
    CertCloseStore(store, 0);
    return added != FALSE;
}

const char* nameOf(InstallerTrust::Outcome outcome)
{
    using Outcome = InstallerTrust::Outcome;
    switch (outcome)
    {
    case Outcome::trusted:
        return "trusted";
    case Outcome::noPublisherPinned:
        return "noPublisherPinned";
    case Outcome::fileUnreadable:
        return "fileUnreadable";
    case Outcome::notSigned:
        return "notSigned";
    case Outcome::modifiedAfterSigning:
        return "modifiedAfterSigning";
    case Outcome::signatureNotTrusted:
        return "signatureNotTrusted";
    case Outcome::otherPublisher:
        return "otherPublisher";
    }
    return "?";
}

std::string hex(long status)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(status));
    return text;
}

struct Row
{
    const char* what;
    std::wstring pin;
    std::wstring file;
    std::optional<InstallerTrust::Outcome> expected; // absent: any refusal
};

void checkRows(Checks& checks, const std::vector<Row>& rows)
{
    for (const Row& row : rows)
    {
        const InstallerTrust trust(row.pin);
        const InstallerTrust::Verdict verdict = trust.check(ownFolder() + row.file);
        const bool holds =
            row.expected ? verdict.outcome == *row.expected : verdict.outcome != InstallerTrust::Outcome::trusted;
        checks.expect(holds, std::string(row.what) + ": expected " +
                                 (row.expected ? nameOf(*row.expected) : "a refusal") + ", got " +
                                 nameOf(verdict.outcome) + " (status " + hex(verdict.status) + ", signer \"" +
                                 utf8(verdict.signer) + "\")");
        checks.expect((verdict.outcome == InstallerTrust::Outcome::trusted) == trust.refusal(verdict).empty(),
                      std::string(row.what) + ": a refusal text exactly when refused");
    }
}

// Copies of the signed installer with one byte changed where the signature covers it.
void makeTamperedCopies(Checks& checks)
{
    const Bytes signedBytes = readFile(ownFolder() + L"installer-signed.exe");
    if (!checks.expect(signedBytes.size() > 4096, "signed installer fixture present"))
        return;
    Bytes stub = signedBytes;
    stub[0x60] ^= 0x20; // inside the DOS stub's message
    Bytes middle = signedBytes;
    middle[middle.size() / 2] ^= 0x01;
    checks.expect(writeFile(ownFolder() + L"installer-tampered-stub.exe", stub) &&
                      writeFile(ownFolder() + L"installer-tampered-middle.exe", middle),
                  "tampered copies written");
}
} // namespace

void checkInstallerTrust(Checks& checks)
{
    using Outcome = InstallerTrust::Outcome;
    makeTamperedCopies(checks);
    // Before the first check: the system reads its trusted roots once per process.
    if (!checks.expect(trustTestRoot(ownFolder() + L"test-root.der"), "test root added to the trusted roots"))
        return;

    checkRows(checks,
              {
                  {"signed by the pinned publisher", publisher, L"installer-signed.exe", Outcome::trusted},
                  {"unpinned", L"", L"installer-signed.exe", Outcome::noPublisherPinned},
                  {"another publisher pinned", L"Tessaro GmbH", L"installer-signed.exe", Outcome::otherPublisher},
                  {"pin differs in case", L"brevimo testherausgeber", L"installer-signed.exe", Outcome::otherPublisher},
                  {"pin is a prefix", L"Brevimo Test", L"installer-signed.exe", Outcome::otherPublisher},
                  {"missing file", publisher, L"no-such-installer.exe", Outcome::fileUnreadable},
                  {"unsigned", publisher, L"installer-unsigned.exe", Outcome::notSigned},
                  // Windows finds no signature in it; Wine stumbles over its encoding.
                  {"not a program", publisher, L"test-root.der", std::nullopt},
                  {"changed in the DOS stub", publisher, L"installer-tampered-stub.exe", Outcome::modifiedAfterSigning},
                  {"changed in the middle", publisher, L"installer-tampered-middle.exe", Outcome::modifiedAfterSigning},
                  {"issuer unknown", publisher, L"installer-unknown-issuer.exe", Outcome::signatureNotTrusted},
                  {"same name under another root", publisher, L"installer-impostor.exe", Outcome::signatureNotTrusted},
              });

    // The texts the user reads.
    const InstallerTrust pinned(L"Tessaro GmbH");
    const std::pair<InstallerTrust::Verdict, std::wstring> texts[] = {
        {{Outcome::otherPublisher, 0, L"Andere AG"},
         L"Das Installationsprogramm ist von „Andere AG“ signiert, nicht von „Tessaro GmbH“."},
        {{Outcome::signatureNotTrusted, static_cast<long>(0x800B0109), L""},
         L"Die Signatur des Installationsprogramms ist nicht gültig oder nicht vertrauenswürdig "
         L"(Windows-Fehler 0x800B0109)."},
        {{Outcome::modifiedAfterSigning, static_cast<long>(0x80096010), L""},
         L"Das Installationsprogramm wurde nach dem Signieren verändert."},
        {{Outcome::notSigned, static_cast<long>(0x800B0100), L""},
         L"Das Installationsprogramm ist nicht digital signiert."},
        {{Outcome::fileUnreadable, static_cast<long>(0x80070002), L""},
         L"Das Installationsprogramm kann nicht gelesen werden (Windows-Fehler 0x80070002)."},
    };
    for (const auto& [verdict, text] : texts)
        checks.expect(pinned.refusal(verdict) == text, "refusal text: " + utf8(pinned.refusal(verdict)));
    checks.expect(InstallerTrust(L"").refusal({Outcome::noPublisherPinned, 0, L""}) ==
                      L"In diesem Programm ist kein Herausgeber für Updates festgelegt; das Installationsprogramm "
                      L"wird nicht gestartet.",
                  "refusal text without a pinned publisher");
}
