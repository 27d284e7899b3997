#include "platform/win/installer_trust.h"

#include <windows.h>

#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <cwchar>
#include <utility>

namespace {
// WinVerifyTrust's state, released on every path.
class TrustCheck
{
public:
    TrustCheck(const std::wstring& path, HANDLE file)
    {
        _file.cbStruct = sizeof _file;
        _file.pcwszFilePath = path.c_str();
        _file.hFile = file;
        _data.cbStruct = sizeof _data;
        _data.dwUIChoice = WTD_UI_NONE;
        // Revocation is not asked: that needs the certificate authorities' servers at the moment of the
        // check, and an unreachable server would keep every update from starting.
        _data.fdwRevocationChecks = WTD_REVOKE_NONE;
        _data.dwUnionChoice = WTD_CHOICE_FILE;
        _data.pFile = &_file;
        _data.dwStateAction = WTD_STATEACTION_VERIFY;
        GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
        _status = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &_data);
        _lastError = GetLastError();
    }
    ~TrustCheck()
    {
        GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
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
        return provider ? WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
    }

private:
    WINTRUST_FILE_INFO _file{};
    WINTRUST_DATA _data{};
    LONG _status = 0;
    DWORD _lastError = 0;
};

std::wstring commonNameOf(PCCERT_CONTEXT certificate)
{
    void* const type = const_cast<char*>(szOID_COMMON_NAME);
    const DWORD length = CertGetNameStringW(certificate, CERT_NAME_ATTR_TYPE, 0, type, nullptr, 0);
    if (length <= 1)
        return {};
    std::wstring name(length, L'\0');
    CertGetNameStringW(certificate, CERT_NAME_ATTR_TYPE, 0, type, name.data(), length);
    name.resize(length - 1);
    return name;
}

// The signer's chain must reach a trusted root through valid signatures. Checked here as well, since not
// every implementation of the Authenticode policy refuses a chain whose issuer is missing.
LONG chainErrorOf(DWORD trustErrors)
{
    if (trustErrors & CERT_TRUST_IS_NOT_SIGNATURE_VALID)
        return TRUST_E_CERT_SIGNATURE;
    if (trustErrors & CERT_TRUST_IS_PARTIAL_CHAIN)
        return CERT_E_CHAINING;
    if (trustErrors & CERT_TRUST_IS_UNTRUSTED_ROOT)
        return CERT_E_UNTRUSTEDROOT;
    return ERROR_SUCCESS;
}

bool meansUnsigned(LONG code)
{
    return code == TRUST_E_NOSIGNATURE || code == TRUST_E_SUBJECT_FORM_UNKNOWN || code == TRUST_E_PROVIDER_UNKNOWN;
}

InstallerTrust::Outcome outcomeOf(LONG status, DWORD lastError)
{
    using Outcome = InstallerTrust::Outcome;
    if (status == TRUST_E_NOSIGNATURE)
        return meansUnsigned(static_cast<LONG>(lastError)) ? Outcome::notSigned : Outcome::signatureNotTrusted;
    if (meansUnsigned(status))
        return Outcome::notSigned;
    if (status == TRUST_E_BAD_DIGEST)
        return Outcome::modifiedAfterSigning;
    return Outcome::signatureNotTrusted;
}

std::wstring windowsError(long status)
{
    wchar_t text[32];
    std::swprintf(text, sizeof text / sizeof text[0], L" (Windows-Fehler 0x%08lX)", static_cast<unsigned long>(status));
    return text;
}
} // namespace

InstallerTrust::InstallerTrust(std::wstring publisher) : _publisher(std::move(publisher)) {}

InstallerTrust::Verdict InstallerTrust::check(const std::wstring& path) const
{
    Verdict verdict;
    if (_publisher.empty())
    {
        verdict.outcome = Outcome::noPublisherPinned;
        return verdict;
    }
    // Open without sharing for writing or deleting, so that the bytes cannot change during the check.
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
    {
        verdict.outcome = Outcome::fileUnreadable;
        verdict.status = static_cast<long>(HRESULT_FROM_WIN32(GetLastError()));
        return verdict;
    }
    {
        const TrustCheck check(path, file);
        verdict.status = check.status();
        const CRYPT_PROVIDER_SGNR* signer = check.signer();
        if (check.status() != ERROR_SUCCESS)
            verdict.outcome = outcomeOf(check.status(), check.lastError());
        else if (!signer || !signer->pChainContext || signer->csCertChain == 0 || !signer->pasCertChain[0].pCert)
            verdict.outcome = Outcome::signatureNotTrusted;
        else if (const LONG chainError = chainErrorOf(signer->pChainContext->TrustStatus.dwErrorStatus))
        {
            verdict.outcome = Outcome::signatureNotTrusted;
            verdict.status = chainError;
        }
        else
        {
            verdict.signer = commonNameOf(signer->pasCertChain[0].pCert);
            verdict.outcome = verdict.signer == _publisher ? Outcome::trusted : Outcome::otherPublisher;
        }
    }
    CloseHandle(file);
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
    case Outcome::otherPublisher:
        return L"Das Installationsprogramm ist von „" + verdict.signer + L"“ signiert, nicht von „" + _publisher +
               L"“.";
    }
    return L"Das Installationsprogramm wird nicht gestartet.";
}
