/*
 * Wraps an OpenSSL digest context that the constructor starts and Add feeds; a failing OpenSSL
 * call becomes a std::runtime_error.
 */
#include "storage/TSha256.h"

#include <openssl/evp.h>

#include <stdexcept>

void TSha256::TFree::operator()(evp_md_ctx_st* context) const {
    EVP_MD_CTX_free(context);
}

TSha256::TSha256() : FContext(EVP_MD_CTX_new()) {
    if (!FContext || EVP_DigestInit_ex(FContext.get(), EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 is not available");
}

TSha256::~TSha256() = default;

void TSha256::Add(QByteArrayView data) {
    if (!data.isEmpty() && EVP_DigestUpdate(FContext.get(), data.data(), size_t(data.size())) != 1)
        throw std::runtime_error("SHA-256 failed");
}

QByteArray TSha256::Result() const {
    // Finalising ends a context, so a copy is finalised and the running one can take more data.
    std::unique_ptr<evp_md_ctx_st, TFree> copy(EVP_MD_CTX_new());
    QByteArray digest(EVP_MAX_MD_SIZE, Qt::Uninitialized);
    unsigned int length = 0;
    if (!copy || EVP_MD_CTX_copy_ex(copy.get(), FContext.get()) != 1 ||
        EVP_DigestFinal_ex(copy.get(), reinterpret_cast<unsigned char*>(digest.data()), &length) != 1)
        throw std::runtime_error("SHA-256 failed");
    // The buffer has room for OpenSSL's largest digest; SHA-256 fills 32 bytes of it.
    digest.truncate(int(length));
    return digest;
}
