/*
 * Supplies OpenSSL's MD5 to the digest code in THash.
 */
#include "crypto/TMd5.h"

#include <openssl/evp.h>

TMd5::TMd5() : THash(EVP_md5()) {}
