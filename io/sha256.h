#pragma once

#include <QByteArray>

#include <cstddef>
#include <memory>
#include <string_view>

struct evp_md_ctx_st;

// SHA-256 through libcrypto (which libzip loads anyway): it uses the CPU's SHA instructions where
// there are any, several times faster than QCryptographicHash's portable code, for the same digest.
class Sha256
{
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void add(const char* data, size_t size);
    // The 32-byte digest of what was added; empty when libcrypto failed. Once only.
    QByteArray result();

private:
    struct Free {
        void operator()(evp_md_ctx_st* ctx) const;
    };
    std::unique_ptr<evp_md_ctx_st, Free> ctx_;
    bool ok_ = false;
};

// The digest of `bytes` at once; empty when libcrypto failed.
QByteArray sha256(std::string_view bytes);
