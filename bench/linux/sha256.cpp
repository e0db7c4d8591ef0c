/*
 * Implements Sha256 on OpenSSL's EVP digest interface. The constructor prepares a context, update
 * feeds it, and finish reads the digest and prepares the same context again for the next message.
 */
#include "bench/sha256.h"

#include <new>

#include <openssl/evp.h>

namespace tessaron {

namespace {

EVP_MD_CTX* context_of(void* context) { return static_cast<EVP_MD_CTX*>(context); }

} // namespace

Sha256::Sha256() : context_(EVP_MD_CTX_new())
{
    if (context_ == nullptr || EVP_DigestInit_ex(context_of(context_), EVP_sha256(), nullptr) != 1) {
        // The destructor does not run when a constructor throws, so the context is released here;
        // freeing null does nothing.
        EVP_MD_CTX_free(context_of(context_));
        throw std::bad_alloc();
    }
}

Sha256::~Sha256() { EVP_MD_CTX_free(context_of(context_)); }

void Sha256::update(const void* data, std::size_t size)
{
    // An empty span may carry a null pointer, so nothing is passed on for it.
    if (size > 0)
        EVP_DigestUpdate(context_of(context_), data, size);
}

Sha256::Digest Sha256::finish()
{
    Digest digest{};
    unsigned int length = 0;
    EVP_DigestFinal_ex(context_of(context_), digest.data(), &length);
    // A finalised context takes no more data until it is initialised again.
    EVP_DigestInit_ex(context_of(context_), EVP_sha256(), nullptr);
    return digest;
}

} // namespace tessaron
