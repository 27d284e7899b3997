/*
 * Builds a verdict on an installer from two sources: the answer of the Windows signature policy
 * and the error flags of the certificate chain behind it. The constructor parses both pins once;
 * the check that takes a path opens the file and hands over to the check that takes a handle.
 * There TrustCheck runs the policy, and everything read from its signer is used before it is
 * destroyed. The signer's and issuer's names are compared last, after the status, chain and
 * validity tests have passed, so the verdict carries names only from that point on. refusal turns
 * a finished verdict into the user's text.
 */
#include "platform/win/installer_trust.h"

#include <windows.h>

#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <utility>

namespace {
// WinVerifyTrust's state, released on every path.
class TrustCheck
{
public:
    // The structures keep raw pointers, `_data` to `_file` and `_file` to the characters of
    // `path`. That is why the object cannot be copied and why `path` and `file` must outlive it:
    // the destructor passes the same structures once more.
    TrustCheck(const std::wstring& path, HANDLE file, bool revocation)
    {
        _file.cbStruct = sizeof _file;
        _file.pcwszFilePath = path.c_str();
        // With the open handle given, the policy need not open the path a second time, so it
        // judges the bytes that the caller holds.
        _file.hFile = file;
        _data.cbStruct = sizeof _data;
        _data.dwUIChoice = WTD_UI_NONE;
        // Revocation of every certificate but the root. Without it (when the authorities' servers cannot
        // be reached and the chain reports nothing else) the caller checks once more without revocation.
        _data.fdwRevocationChecks = revocation ? WTD_REVOKE_WHOLECHAIN : WTD_REVOKE_NONE;
        _data.dwProvFlags = revocation ? WTD_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT : WTD_REVOCATION_CHECK_NONE;
        _data.dwUnionChoice = WTD_CHOICE_FILE;
        _data.pFile = &_file;
        _data.dwStateAction = WTD_STATEACTION_VERIFY;
        GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
        // INVALID_HANDLE_VALUE in place of a window tells the policy that no user is there to be
        // asked.
        _status = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &_data);
        // Read at once, before another system call can overwrite it; outcomeOf needs it to tell
        // the cases of TRUST_E_NOSIGNATURE apart.
        _lastError = GetLastError();
    }
    ~TrustCheck()
    {
        GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
        // The verify call leaves its state in `_data` even when it refuses the file, so it is
        // closed whatever the status was. Pointers obtained from signer() end here.
        _data.dwStateAction = WTD_STATEACTION_CLOSE;
        WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &_data);
    }
    TrustCheck(const TrustCheck&) = delete;
    TrustCheck& operator=(const TrustCheck&) = delete;

    LONG status() const { return _status; }
    DWORD lastError() const { return _lastError; }

    // The signer whose signature was just verified, with its certificate chain.
    const CRYPT_PROVIDER_SGNR* signer() const
    {
        CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData(_data.hWVTStateData);
        // Index 0 is the first signer, and FALSE asks for that signer itself, not for one of its
        // counter signers. The result belongs to the policy's state and must not be freed or kept.
        return provider ? WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
    }

private:
    WINTRUST_FILE_INFO _file{};
    WINTRUST_DATA _data{};
    LONG _status = 0;
    DWORD _lastError = 0;
};

// Null for an identifier outside the table. nameOf then uses the dotted identifier itself as key,
// so an unusual attribute still counts as a difference from the pin instead of vanishing.
const wchar_t* keyOf(const char* oid)
{
    static const std::pair<const char*, const wchar_t*> keys[] = {
        {szOID_COMMON_NAME, L"CN"},
        {szOID_ORGANIZATION_NAME, L"O"},
        {szOID_ORGANIZATIONAL_UNIT_NAME, L"OU"},
        {szOID_COUNTRY_NAME, L"C"},
        {szOID_STATE_OR_PROVINCE_NAME, L"ST"},
        {szOID_LOCALITY_NAME, L"L"},
        {szOID_STREET_ADDRESS, L"STREET"},
        {szOID_DEVICE_SERIAL_NUMBER, L"SERIALNUMBER"},
        {szOID_RSA_emailAddr, L"E"},
    };
    for (const auto& [known, key] : keys)
        if (std::strcmp(known, oid) == 0)
            return key;
    return nullptr;
}

// The attributes of an encoded name, in the order a reader expects (the common name first).
InstallerTrust::Name nameOf(const CERT_NAME_BLOB& blob)
{
    InstallerTrust::Name name;
    CERT_NAME_INFO* info = nullptr;
    DWORD size = 0;
    // A name that cannot be decoded comes back empty. It cannot equal a pin, since _pinned demands
    // at least one attribute in each of them.
    if (!CryptDecodeObjectEx(X509_ASN_ENCODING, X509_NAME, blob.pbData, blob.cbData, CRYPT_DECODE_ALLOC_FLAG, nullptr,
                             &info, &size))
        return name;
    // Walks the name backwards: encoded as C, O, CN it comes out as CN, O, C. The order matters
    // for the displayed text only, since sameName sorts both sides.
    for (DWORD r = info->cRDN; r-- > 0;)
    {
        const CERT_RDN& rdn = info->rgRDN[r];
        for (DWORD a = 0; a < rdn.cRDNAttr; ++a)
        {
            CERT_RDN_ATTR& attribute = rdn.rgRDNAttr[a];
            const wchar_t* key = keyOf(attribute.pszObjId);
            std::wstring keyText =
                key ? std::wstring(key)
                    : std::wstring(attribute.pszObjId, attribute.pszObjId + std::strlen(attribute.pszObjId));
            // The first call only measures, and its length includes the closing zero: a value of 4
            // characters gives 5. The second call fills the buffer, and the resize to 4 drops the
            // zero, which would otherwise make the comparison with the pin fail.
            const DWORD length = CertRDNValueToStrW(attribute.dwValueType, &attribute.Value, nullptr, 0);
            std::wstring value(length, L'\0');
            if (length > 0)
            {
                CertRDNValueToStrW(attribute.dwValueType, &attribute.Value, value.data(), length);
                value.resize(length - 1);
            }
            name.emplace_back(std::move(keyText), std::move(value));
        }
    }
    LocalFree(info);
    return name;
}

// Takes copies so that sorting leaves the caller's display order alone. Repeated attributes count:
// a certificate with two OU entries matches only a pin that has both. Values compare exactly,
// including case.
bool sameName(InstallerTrust::Name left, InstallerTrust::Name right)
{
    std::sort(left.begin(), left.end());
    std::sort(right.begin(), right.end());
    return left == right;
}

bool hasKey(const InstallerTrust::Name& name, const wchar_t* key)
{
    return std::any_of(name.begin(), name.end(), [key](const auto& attribute) { return attribute.first == key; });
}

// Strips spaces and tabs at both ends only; a text of nothing else becomes empty, which parseName
// skips as an empty part.
std::wstring trimmed(const std::wstring& text)
{
    const size_t first = text.find_first_not_of(L" \t");
    if (first == std::wstring::npos)
        return {};
    return text.substr(first, text.find_last_not_of(L" \t") - first + 1);
}

// The signer's chain must reach a trusted root through valid signatures. Checked here as well, since not
// every implementation of the Authenticode policy refuses a chain whose issuer is missing.
LONG chainErrorOf(DWORD trustErrors)
{
    // The first matching flag wins, so a chain that is both incomplete and expired is reported as
    // CERT_E_CHAINING. The order decides which code the user sees.
    if (trustErrors & CERT_TRUST_IS_NOT_SIGNATURE_VALID)
        return TRUST_E_CERT_SIGNATURE;
    if (trustErrors & CERT_TRUST_IS_PARTIAL_CHAIN)
        return CERT_E_CHAINING;
    if (trustErrors & CERT_TRUST_IS_UNTRUSTED_ROOT)
        return CERT_E_UNTRUSTEDROOT;
    if (trustErrors & CERT_TRUST_IS_REVOKED)
        return CERT_E_REVOKED;
    if (trustErrors & CERT_TRUST_IS_NOT_TIME_VALID)
        return CERT_E_EXPIRED;
    return ERROR_SUCCESS;
}

// Without a time stamp from a time-stamping authority, the certificates must be valid now: the signing
// time a signature names for itself proves nothing (not every implementation of the policy ignores it).
bool validNowOrTimeStamped(const CRYPT_PROVIDER_SGNR& signer)
{
    // A counter signature stands for the time stamp: a certificate that has expired since signing
    // does not fail here.
    if (signer.csCounterSigners > 0)
        return true;
    // A null time means now. Every certificate of the chain has to be within its period; a missing
    // one counts as not valid.
    for (DWORD i = 0; i < signer.csCertChain; ++i)
        if (!signer.pasCertChain[i].pCert ||
            CertVerifyTimeValidity(nullptr, signer.pasCertChain[i].pCert->pCertInfo) != 0)
            return false;
    return true;
}

// Used for the policy's status and for the last error alike, hence the signed type; the last error
// is cast to it.
bool meansUnsigned(LONG code)
{
    return code == TRUST_E_NOSIGNATURE || code == TRUST_E_SUBJECT_FORM_UNKNOWN || code == TRUST_E_PROVIDER_UNKNOWN;
}

InstallerTrust::Outcome outcomeOf(LONG status, DWORD lastError)
{
    using Outcome = InstallerTrust::Outcome;
    // This status also comes when a signature exists but could not be accepted. Only the last
    // error tells: one of the three "unsigned" codes means there is none, anything else means one
    // that is not trusted.
    if (status == TRUST_E_NOSIGNATURE)
        return meansUnsigned(static_cast<LONG>(lastError)) ? Outcome::notSigned : Outcome::signatureNotTrusted;
    if (meansUnsigned(status))
        return Outcome::notSigned;
    if (status == TRUST_E_BAD_DIGEST)
        return Outcome::modifiedAfterSigning;
    if (status == CERT_E_REVOKED || status == CRYPT_E_REVOKED)
        return Outcome::revoked;
    return Outcome::signatureNotTrusted;
}

// The revocation servers did not answer or the certificates name none: not a refusal by itself.
bool meansRevocationUnknown(LONG status)
{
    return status == CERT_E_REVOCATION_FAILURE || status == CRYPT_E_REVOCATION_OFFLINE ||
           status == CRYPT_E_NO_REVOCATION_CHECK;
}

// Prints the code as Windows documents it: -2146762487 becomes 0x800B0109. The longest text has 28
// characters and a zero, which fits the 32.
std::wstring windowsError(long status)
{
    wchar_t text[32];
    std::swprintf(text, sizeof text / sizeof text[0], L" (Windows-Fehler 0x%08lX)", static_cast<unsigned long>(status));
    return text;
}
} // namespace

// A pin text that cannot be parsed raises no error here; it becomes an empty list and shows up at
// the first check as noPublisherPinned.
InstallerTrust::InstallerTrust(std::wstring subject, std::wstring issuer)
    : _subject(parseName(subject)), _issuer(parseName(issuer))
{
}

// Splits at ";" and then at the first "=" of each part, so a value may contain "=" but never ";".
// " cn = A ;; O=B=C" gives CN with "A" and O with "B=C".
InstallerTrust::Name InstallerTrust::parseName(const std::wstring& text)
{
    Name name;
    size_t start = 0;
    // `start` may equal the size, after a final ";" or for an empty text; that round yields an
    // empty part, and `start` then passes the size and ends the loop.
    while (start <= text.size())
    {
        size_t end = text.find(L';', start);
        if (end == std::wstring::npos)
            end = text.size();
        const std::wstring part = trimmed(text.substr(start, end - start));
        start = end + 1;
        if (part.empty())
            continue;
        const size_t equals = part.find(L'=');
        // One malformed part voids the whole pin rather than being dropped, since a shortened pin
        // would describe a different publisher.
        if (equals == std::wstring::npos || equals == 0)
            return {};
        std::wstring key = trimmed(part.substr(0, equals));
        for (wchar_t& c : key)
            c = static_cast<wchar_t>(std::towupper(c));
        name.emplace_back(std::move(key), trimmed(part.substr(equals + 1)));
    }
    return name;
}

std::wstring InstallerTrust::nameText(const Name& name)
{
    std::wstring text;
    for (const auto& [key, value] : name)
        text += (text.empty() ? L"" : L"; ") + key + L"=" + value;
    return text;
}

// Clears the two tolerated bits and looks for a rest. Status unknown (0x40) alone leaves 0 and is
// true; together with an untrusted root (0x20) it leaves 0x20 and is false.
bool InstallerTrust::onlyRevocationUnknown(unsigned long chainErrors)
{
    return (chainErrors &
            ~static_cast<unsigned long>(CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_OFFLINE_REVOCATION)) == 0;
}

// Both check overloads ask this first, so with an incomplete pin no signature is looked at and no
// file opened.
bool InstallerTrust::_pinned() const
{
    return hasKey(_subject, L"CN") && hasKey(_subject, L"O") && hasKey(_subject, L"C") && hasKey(_issuer, L"CN");
}

InstallerTrust::Verdict InstallerTrust::check(const std::wstring& path) const
{
    Verdict verdict;
    if (!_pinned())
    {
        verdict.outcome = Outcome::noPublisherPinned;
        return verdict;
    }
    // Open without sharing for writing or deleting, so that the bytes cannot change during the check.
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    // Opening also fails while another process has the file open for writing. The error is read
    // before any other call and stored as an HRESULT, so access denied (5) becomes 0x80070005, the
    // same form as the policy's codes.
    if (file == INVALID_HANDLE_VALUE)
    {
        verdict.outcome = Outcome::fileUnreadable;
        verdict.status = static_cast<long>(HRESULT_FROM_WIN32(GetLastError()));
        return verdict;
    };
    verdict = check(path, file);
    CloseHandle(file);
    return verdict;
}

// The verdict starts as notSigned, and trusted is assigned in one place only, after all tests.
InstallerTrust::Verdict InstallerTrust::check(const std::wstring& path, void* file) const
{
    Verdict verdict;
    if (!_pinned())
    {
        verdict.outcome = Outcome::noPublisherPinned;
        return verdict;
    }
    // At most two rounds. Only the first can reach the `continue`, because it needs `revocation`
    // to be true; leaving the round also closes its policy state before the next one opens its
    // own.
    for (const bool revocation : {true, false})
    {
        const TrustCheck check(path, static_cast<HANDLE>(file), revocation);
        verdict.status = check.status();
        const CRYPT_PROVIDER_SGNR* signer = check.signer();
        if (revocation && meansRevocationUnknown(check.status()))
        {
            // The policy stops at the unknown revocation and may leave other faults of the chain unnamed;
            // the chain names them all.
            const bool chained = signer && signer->pChainContext;
            // Without a chain the flags read as 0, which would look like "nothing else wrong";
            // `chained` is therefore tested again before the second round is allowed.
            const DWORD chainErrors = chained ? signer->pChainContext->TrustStatus.dwErrorStatus : 0;
            if (chained && onlyRevocationUnknown(chainErrors))
            {
                // An update must still work while the authorities' servers do not answer: the same check
                // once more, without revocation.
                verdict.revocationUnchecked = true;
                // revocationUnchecked stays set whatever the second round finds; status is
                // overwritten there, and outcome too.
                continue;
            }
            // When the chain names a fault, its code replaces the vague "revocation unknown" in
            // status, so the user's text shows the real cause.
            const LONG chainError = chainErrorOf(chainErrors);
            verdict.outcome = chainError == CERT_E_REVOKED ? Outcome::revoked : Outcome::signatureNotTrusted;
            if (chainError != ERROR_SUCCESS)
                verdict.status = chainError;
            break;
        }
        if (check.status() != ERROR_SUCCESS)
            verdict.outcome = outcomeOf(check.status(), check.lastError());
        else if (!signer || !signer->pChainContext || signer->csCertChain < 2 || !signer->pasCertChain[0].pCert ||
                 !signer->pasCertChain[1].pCert)
            verdict.outcome = Outcome::signatureNotTrusted;
        else if (const LONG chainError = chainErrorOf(signer->pChainContext->TrustStatus.dwErrorStatus))
        {
            // Reached although the policy answered success: the chain's own flags can still refuse
            // the file.
            verdict.outcome = chainError == CERT_E_REVOKED ? Outcome::revoked : Outcome::signatureNotTrusted;
            verdict.status = chainError;
        }
        else if (!validNowOrTimeStamped(*signer))
        {
            verdict.outcome = Outcome::signatureNotTrusted;
            verdict.status = CERT_E_EXPIRED;
        }
        else
        {
            // Entry 0 of the chain is the signer's certificate and entry 1 the one that issued it,
            // which is why chains shorter than two were refused above.
            const Name subject = nameOf(signer->pasCertChain[0].pCert->pCertInfo->Subject);
            const Name issuer = nameOf(signer->pasCertChain[1].pCert->pCertInfo->Subject);
            verdict.signer = nameText(subject);
            verdict.issuer = nameText(issuer);
            // The subject is compared first, so when both names differ the outcome is
            // otherPublisher.
            verdict.outcome = !sameName(subject, _subject) ? Outcome::otherPublisher
                              : !sameName(issuer, _issuer) ? Outcome::otherIssuer
                                                           : Outcome::trusted;
        }
        break;
    }
    return verdict;
}

std::wstring InstallerTrust::refusal(const Verdict& verdict) const
{
    switch (verdict.outcome)
    {
    case Outcome::trusted:
        return {};
    case Outcome::noPublisherPinned:
        return L"In diesem Programm ist kein Herausgeber für Updates festgelegt; "
               L"das Installationsprogramm wird nicht gestartet.";
    case Outcome::fileUnreadable:
        return L"Das Installationsprogramm kann nicht gelesen werden" + windowsError(verdict.status) + L".";
    case Outcome::notSigned:
        return L"Das Installationsprogramm ist nicht digital signiert.";
    case Outcome::modifiedAfterSigning:
        return L"Das Installationsprogramm wurde nach dem Signieren verändert.";
    case Outcome::signatureNotTrusted:
        return L"Die Signatur des Installationsprogramms ist nicht gültig oder nicht vertrauenswürdig" +
               windowsError(verdict.status) + L".";
    case Outcome::revoked:
        return L"Das Zertifikat, mit dem das Installationsprogramm signiert ist, wurde widerrufen" +
               windowsError(verdict.status) + L".";
    case Outcome::otherPublisher:
        return L"Das Installationsprogramm ist von „" + verdict.signer + L"“ signiert, nicht von „" +
               nameText(_subject) + L"“.";
    case Outcome::otherIssuer:
        return L"Das Zertifikat des Installationsprogramms wurde von „" + verdict.issuer +
               L"“ ausgestellt, nicht von „" + nameText(_issuer) + L"“.";
    }
    // Reached only for a value outside the enumeration, so that such a verdict still gives a
    // refusal and not the empty text of a trusted one.
    return L"Das Installationsprogramm wird nicht gestartet.";
}
