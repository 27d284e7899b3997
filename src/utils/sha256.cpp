#include "utils/sha256.h"

#include <openssl/evp.h>

#include <new>

struct Sha256::_Context
{
    EVP_MD_CTX* digest = EVP_MD_CTX_new();

    ~_Context() { EVP_MD_CTX_free(digest); }
};

namespace {
void check(int status)
{
    // The digest's functions fail only without memory.
    if (status != 1)
        throw std::bad_alloc();
}
} // namespace

Sha256::Sha256() : _context(std::make_unique<_Context>())
{
    if (!_context->digest)
        throw std::bad_alloc();
    reset();
}

Sha256::~Sha256() = default;

void Sha256::addData(QByteArrayView bytes)
{
    check(EVP_DigestUpdate(_context->digest, bytes.data(), size_t(bytes.size())));
}

QByteArray Sha256::result() const
{
    _Context copy;
    if (!copy.digest)
        throw std::bad_alloc();
    check(EVP_MD_CTX_copy_ex(copy.digest, _context->digest));
    QByteArray sum(EVP_MAX_MD_SIZE, Qt::Uninitialized);
    unsigned int length = 0;
    check(EVP_DigestFinal_ex(copy.digest, reinterpret_cast<unsigned char*>(sum.data()), &length));
    sum.resize(length);
    return sum;
}

void Sha256::reset()
{
    check(EVP_DigestInit_ex(_context->digest, EVP_sha256(), nullptr));
}

QByteArray Sha256::hash(QByteArrayView bytes)
{
    Sha256 sha256;
    sha256.addData(bytes);
    return sha256.result();
}
