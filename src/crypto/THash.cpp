/*
 * Runs a digest through one OpenSSL context, which the object owns and reuses from message to
 * message. FStarted enforces the order: Update and Final throw unless Init has succeeded since the
 * last Final.
 */
#include "crypto/THash.h"

#include "crypto/CipherErrors.h"

#include <openssl/evp.h>

#include <new>

THash::THash(const EVP_MD* algorithm) : FAlgorithm(algorithm), FContext(EVP_MD_CTX_new()) {
    if (FContext == nullptr)
        throw std::bad_alloc();
}

THash::~THash() {
    EVP_MD_CTX_free(FContext);
}

void THash::RequireStarted() const {
    if (!FStarted)
        throw EHashError(QStringLiteral("Hash not initialized"));
}

void THash::Init() {
    if (EVP_DigestInit_ex(FContext, FAlgorithm, nullptr) != 1)
        throw EHashError(QStringLiteral("Unable to start the %1 digest").arg(EVP_MD_get0_name(FAlgorithm)));
    FStarted = true;
}

void THash::Update(const void* data, qsizetype length) {
    RequireStarted();
    // An empty update never reaches OpenSSL, so data may be null when length is 0.
    if (length > 0 && EVP_DigestUpdate(FContext, data, size_t(length)) != 1)
        throw EHashError(QStringLiteral("Unable to update the %1 digest").arg(EVP_MD_get0_name(FAlgorithm)));
}

void THash::Final(void* digest) {
    RequireStarted();
    // Cleared before finishing, so Init is needed again even when the digest fails.
    FStarted = false;
    const bool done = EVP_DigestFinal_ex(FContext, static_cast<unsigned char*>(digest), nullptr) == 1;
    EVP_MD_CTX_reset(FContext);
    if (!done)
        throw EHashError(QStringLiteral("Unable to finish the %1 digest").arg(EVP_MD_get0_name(FAlgorithm)));
}

QByteArray THash::Final() {
    // Bits to bytes: SHA-1's 160 give a 20-byte array.
    QByteArray digest(HashSize() / 8, Qt::Uninitialized);
    Final(digest.data());
    return digest;
}
