#include "utils/sha256.h"

#include <openssl/evp.h>

#include <QCryptographicHash>
#include <QLibrary>

#include <new>
#include <optional>

namespace {

// OpenSSL's digest functions, looked up in its library the first time a hash is taken. Linked in, the
// library would be loaded and relocated at every start of the program, for a hash that only sending a
// document needs.
struct Crypto
{
    decltype(&EVP_MD_CTX_new) newContext = nullptr;
    decltype(&EVP_MD_CTX_free) freeContext = nullptr;
    decltype(&EVP_MD_CTX_copy_ex) copyContext = nullptr;
    decltype(&EVP_sha256) sha256 = nullptr;
    decltype(&EVP_DigestInit_ex) init = nullptr;
    decltype(&EVP_DigestUpdate) update = nullptr;
    decltype(&EVP_DigestFinal_ex) final = nullptr;

    bool complete() const { return newContext && freeContext && copyContext && sha256 && init && update && final; }
};

// The functions, or none when the library is missing or lacks one of them; then Qt's own SHA-256 is used.
const Crypto* crypto()
{
    static const std::optional<Crypto> functions = []() -> std::optional<Crypto> {
        QLibrary library(QStringLiteral("crypto"), 3);
        if (!library.load())
            return std::nullopt;
        const auto find = [&library](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(library.resolve(name));
        };
        Crypto found;
        find(found.newContext, "EVP_MD_CTX_new");
        find(found.freeContext, "EVP_MD_CTX_free");
        find(found.copyContext, "EVP_MD_CTX_copy_ex");
        find(found.sha256, "EVP_sha256");
        find(found.init, "EVP_DigestInit_ex");
        find(found.update, "EVP_DigestUpdate");
        find(found.final, "EVP_DigestFinal_ex");
        // The library stays loaded: QLibrary's destructor does not unload it.
        return found.complete() ? std::optional<Crypto>(found) : std::nullopt;
    }();
    return functions ? &*functions : nullptr;
}

void check(int status)
{
    // The digest's functions fail only without memory.
    if (status != 1)
        throw std::bad_alloc();
}

} // namespace

struct Sha256::_Context
{
    const Crypto* functions = crypto();
    EVP_MD_CTX* digest = functions ? functions->newContext() : nullptr;
    // Without OpenSSL.
    std::optional<QCryptographicHash> own;

    _Context()
    {
        if (!functions)
            own.emplace(QCryptographicHash::Sha256);
        else if (!digest)
            throw std::bad_alloc();
    }
    ~_Context()
    {
        if (digest)
            functions->freeContext(digest);
    }
    _Context(const _Context&) = delete;
    _Context& operator=(const _Context&) = delete;
};

Sha256::Sha256() : _context(std::make_unique<_Context>())
{
    reset();
}

Sha256::~Sha256() = default;

void Sha256::addData(QByteArrayView bytes)
{
    if (_context->own)
        _context->own->addData(bytes);
    else
        check(_context->functions->update(_context->digest, bytes.data(), size_t(bytes.size())));
}

QByteArray Sha256::result() const
{
    if (_context->own)
        return _context->own->result();
    const Crypto& functions = *_context->functions;
    _Context copy;
    check(functions.copyContext(copy.digest, _context->digest));
    QByteArray sum(EVP_MAX_MD_SIZE, Qt::Uninitialized);
    unsigned int length = 0;
    check(functions.final(copy.digest, reinterpret_cast<unsigned char*>(sum.data()), &length));
    sum.resize(length);
    return sum;
}

void Sha256::reset()
{
    if (_context->own)
        _context->own->reset();
    else
        check(_context->functions->init(_context->digest, _context->functions->sha256(), nullptr));
}

QByteArray Sha256::hash(QByteArrayView bytes)
{
    Sha256 sha256;
    sha256.addData(bytes);
    return sha256.result();
}
