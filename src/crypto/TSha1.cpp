/*
 * Supplies OpenSSL's SHA-1 to the digest code in THash.
 */
#include "crypto/TSha1.h"

#include <openssl/evp.h>

TSha1::TSha1() : THash(EVP_sha1()) {}
