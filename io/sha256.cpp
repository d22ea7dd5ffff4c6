#include "io/sha256.h"

#include <openssl/evp.h>

namespace {

struct DigestFree {
    void operator()(EVP_MD* md) const { EVP_MD_free(md); }
};

// Fetched once: an implicit fetch on every digest takes libcrypto's locks.
const EVP_MD* sha256_method()
{
    static const std::unique_ptr<EVP_MD, DigestFree> md(EVP_MD_fetch(nullptr, "SHA256", nullptr));
    return md.get();
}

}  // namespace

void Sha256::Free::operator()(evp_md_ctx_st* ctx) const
{
    EVP_MD_CTX_free(ctx);
}

Sha256::Sha256()
    : ctx_(EVP_MD_CTX_new())
{
    const EVP_MD* md = sha256_method();
    ok_ = ctx_ && md && EVP_DigestInit_ex(ctx_.get(), md, nullptr) == 1;
}

Sha256::~Sha256() = default;

void Sha256::add(const char* data, size_t size)
{
    if (ok_ && size > 0)
        ok_ = EVP_DigestUpdate(ctx_.get(), data, size) == 1;
}

QByteArray Sha256::result()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (!ok_ || EVP_DigestFinal_ex(ctx_.get(), digest, &size) != 1)
        return QByteArray();
    ok_ = false;
    return QByteArray(reinterpret_cast<const char*>(digest), int(size));
}

QByteArray sha256(std::string_view bytes)
{
    Sha256 hash;
    hash.add(bytes.data(), bytes.size());
    return hash.result();
}
