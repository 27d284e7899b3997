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
//   installer-signed.exe     the same, signed by "CN=Brevimo Testherausgeber, O=Brevimo Test, C=DE" under
//                            the test root "CN=Brevimo Testwurzel"
//   installer-unknown-issuer.exe  signed by the same name under a root that is neither trusted nor carried
//   installer-impostor.exe   signed by the same name under another root of the same name, which the
//                            signature carries along
//   installer-other-organisation.exe  signed under the test root by the same common name of the
//                            organisation "Andere Firma"
//   installer-expired.exe    signed by the publisher with a certificate that expired ten days ago
//   installer-expired-backdated.exe  the same, naming a signing time twenty days ago, when it was valid
//   installer-expired-timestamped.exe  the same, with a time stamp (RFC 3161) from twenty days ago
// Revocation is not checked here: Wine's signature policy does not ask for it.
//   test-root.der            the test root, which only these checks trust
namespace {
const std::wstring publisher = L"CN=Brevimo Testherausgeber;O=Brevimo Test;C=DE";
const std::wstring issuer = L"CN=Brevimo Testwurzel";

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
    case Outcome::revoked:
        return "revoked";
    case Outcome::otherPublisher:
        return "otherPublisher";
    case Outcome::otherIssuer:
        return "otherIssuer";
    }
    return "?";
}

InstallerTrust::Verdict verdictOf(InstallerTrust::Outcome outcome, long status = 0, std::wstring signer = {},
                                  std::wstring issuer = {})
{
    InstallerTrust::Verdict verdict;
    verdict.outcome = outcome;
    verdict.status = status;
    verdict.signer = std::move(signer);
    verdict.issuer = std::move(issuer);
    return verdict;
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
    std::wstring issuerPin;
    std::wstring file;
    std::optional<InstallerTrust::Outcome> expected; // absent: any refusal
};

void checkRows(Checks& checks, const std::vector<Row>& rows)
{
    for (const Row& row : rows)
    {
        const InstallerTrust trust(row.pin, row.issuerPin);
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

    checkRows(
        checks,
        {
            {"signed by the pinned publisher", publisher, issuer, L"installer-signed.exe", Outcome::trusted},
            {"pin in another order and spacing", L" C=DE ; cn=Brevimo Testherausgeber;O=Brevimo Test;", issuer,
             L"installer-signed.exe", Outcome::trusted},
            {"unpinned", L"", issuer, L"installer-signed.exe", Outcome::noPublisherPinned},
            {"only the common name pinned", L"CN=Brevimo Testherausgeber", issuer, L"installer-signed.exe",
             Outcome::noPublisherPinned},
            {"no issuer pinned", publisher, L"", L"installer-signed.exe", Outcome::noPublisherPinned},
            {"pin not a list of names", L"Brevimo Testherausgeber", issuer, L"installer-signed.exe",
             Outcome::noPublisherPinned},
            {"another publisher pinned", L"CN=Tessaro GmbH;O=Tessaro GmbH;C=DE", issuer, L"installer-signed.exe",
             Outcome::otherPublisher},
            {"organisation differs in case", L"CN=Brevimo Testherausgeber;O=brevimo test;C=DE", issuer,
             L"installer-signed.exe", Outcome::otherPublisher},
            {"pin with an attribute more", publisher + L";L=Berlin", issuer, L"installer-signed.exe",
             Outcome::otherPublisher},
            {"other country", L"CN=Brevimo Testherausgeber;O=Brevimo Test;C=AT", issuer, L"installer-signed.exe",
             Outcome::otherPublisher},
            {"another issuer pinned", publisher, L"CN=Fremde Testwurzel", L"installer-signed.exe",
             Outcome::otherIssuer},
            {"same common name, other organisation", publisher, issuer, L"installer-other-organisation.exe",
             Outcome::otherPublisher},
            {"expired without time stamp", publisher, issuer, L"installer-expired.exe", Outcome::signatureNotTrusted},
            {"expired, signing time of its own from its valid days", publisher, issuer,
             L"installer-expired-backdated.exe", Outcome::signatureNotTrusted},
            // Trusted by Windows, which reads the time stamp and checks the chain at its time. Wine reads no
            // RFC 3161 time stamps: for it the signature was made now, with an expired certificate.
            {"expired, time stamped while valid (as Wine sees it)", publisher, issuer,
             L"installer-expired-timestamped.exe", Outcome::signatureNotTrusted},
            {"missing file", publisher, issuer, L"no-such-installer.exe", Outcome::fileUnreadable},
            {"unsigned", publisher, issuer, L"installer-unsigned.exe", Outcome::notSigned},
            // Windows finds no signature in it; Wine stumbles over its encoding.
            {"not a program", publisher, issuer, L"test-root.der", std::nullopt},
            {"changed in the DOS stub", publisher, issuer, L"installer-tampered-stub.exe",
             Outcome::modifiedAfterSigning},
            {"changed in the middle", publisher, issuer, L"installer-tampered-middle.exe",
             Outcome::modifiedAfterSigning},
            {"issuer unknown", publisher, issuer, L"installer-unknown-issuer.exe", Outcome::signatureNotTrusted},
            {"same name under another root", publisher, issuer, L"installer-impostor.exe",
             Outcome::signatureNotTrusted},
        });

    // Without an answer from the revocation servers the signature is checked once more without revocation,
    // but only when the chain reports nothing else: an expired, untrusted or revoked certificate is not
    // hidden behind an offline revocation check. (Wine asks for no revocation; the decision is checked here.)
    const std::pair<unsigned long, bool> revocationRows[] = {
        {0, true},
        {CERT_TRUST_REVOCATION_STATUS_UNKNOWN, true},
        {CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_OFFLINE_REVOCATION, true},
        {CERT_TRUST_IS_OFFLINE_REVOCATION, true},
        {CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_NOT_TIME_VALID, false},
        {CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_OFFLINE_REVOCATION | CERT_TRUST_IS_UNTRUSTED_ROOT, false},
        {CERT_TRUST_IS_REVOKED | CERT_TRUST_REVOCATION_STATUS_UNKNOWN, false},
        {CERT_TRUST_IS_OFFLINE_REVOCATION | CERT_TRUST_IS_PARTIAL_CHAIN, false},
        {CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_NOT_VALID_FOR_USAGE, false},
        {CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_NOT_SIGNATURE_VALID, false},
    };
    for (const auto& [errors, checkedAgain] : revocationRows)
        checks.expect(InstallerTrust::onlyRevocationUnknown(errors) == checkedAgain,
                      "revocation unknown, chain errors " + hex(static_cast<long>(errors)) + ": " +
                          (checkedAgain ? "checked again without revocation" : "refused"));

    const InstallerTrust::Verdict signedVerdict =
        InstallerTrust(publisher, issuer).check(ownFolder() + L"installer-signed.exe");
    checks.expect(signedVerdict.signer == L"CN=Brevimo Testherausgeber; O=Brevimo Test; C=DE" &&
                      signedVerdict.issuer == L"CN=Brevimo Testwurzel",
                  "signer and issuer as read: " + utf8(signedVerdict.signer) + " / " + utf8(signedVerdict.issuer));

    // The texts the user reads.
    const InstallerTrust pinned(L"CN=Tessaro GmbH; O=Tessaro GmbH; C=DE", L"CN=Beispiel CA; O=Beispiel; C=US");
    const std::pair<InstallerTrust::Verdict, std::wstring> texts[] = {
        {verdictOf(Outcome::otherPublisher, 0, L"CN=Tessaro GmbH; O=Andere AG; C=DE"),
         L"Das Installationsprogramm ist von „CN=Tessaro GmbH; O=Andere AG; C=DE“ signiert, nicht von „CN=Tessaro "
         L"GmbH; O=Tessaro GmbH; C=DE“."},
        {verdictOf(Outcome::otherIssuer, 0, L"", L"CN=Fremde CA"),
         L"Das Zertifikat des Installationsprogramms wurde von „CN=Fremde CA“ ausgestellt, nicht von "
         L"„CN=Beispiel CA; O=Beispiel; C=US“."},
        {verdictOf(Outcome::revoked, static_cast<long>(0x800B010C)),
         L"Das Zertifikat, mit dem das Installationsprogramm signiert ist, wurde widerrufen (Windows-Fehler "
         L"0x800B010C)."},
        {verdictOf(Outcome::signatureNotTrusted, static_cast<long>(0x800B0109), L""),
         L"Die Signatur des Installationsprogramms ist nicht gültig oder nicht vertrauenswürdig "
         L"(Windows-Fehler 0x800B0109)."},
        {verdictOf(Outcome::modifiedAfterSigning, static_cast<long>(0x80096010), L""),
         L"Das Installationsprogramm wurde nach dem Signieren verändert."},
        {verdictOf(Outcome::notSigned, static_cast<long>(0x800B0100), L""),
         L"Das Installationsprogramm ist nicht digital signiert."},
        {verdictOf(Outcome::fileUnreadable, static_cast<long>(0x80070002), L""),
         L"Das Installationsprogramm kann nicht gelesen werden (Windows-Fehler 0x80070002)."},
    };
    for (const auto& [verdict, text] : texts)
        checks.expect(pinned.refusal(verdict) == text, "refusal text: " + utf8(pinned.refusal(verdict)));
    checks.expect(InstallerTrust(L"", L"").refusal(verdictOf(Outcome::noPublisherPinned)) ==
                      L"In diesem Programm ist kein Herausgeber für Updates festgelegt; das Installationsprogramm "
                      L"wird nicht gestartet.",
                  "refusal text without a pinned publisher");
}
