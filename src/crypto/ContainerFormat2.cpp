#include "crypto/ContainerFormat2.h"

#include "crypto/ContainerKeys.h"

#include <cstring>

#include <sodium.h>

static_assert(ContainerFormat2::HeaderBytes == 58);
static_assert(ContainerFormat2::SaltBytes == crypto_pwhash_SALTBYTES);
static_assert(ContainerFormat2::StreamHeaderBytes == crypto_secretstream_xchacha20poly1305_HEADERBYTES);
static_assert(ContainerFormat2::ChunkOverhead == crypto_secretstream_xchacha20poly1305_ABYTES);
static_assert(ContainerFormat2::KeyBytes == crypto_secretstream_xchacha20poly1305_KEYBYTES);

bool ContainerFormat2::StartsWithTag(QByteArrayView head) {
    return head.size() >= TagBytes && std::memcmp(head.data(), Tag, TagBytes) == 0;
}

// Up to 1 GiB and 16 passes: far above the default, far below what would stall a machine.
bool TKeyDerivation::Acceptable() const {
    return OpsLimit >= crypto_pwhash_OPSLIMIT_MIN && OpsLimit <= 16 &&
           MemLimitKiB >= crypto_pwhash_MEMLIMIT_MIN / 1024 && MemLimitKiB <= 1024 * 1024;
}

QByteArray NewContainerSalt() {
    RequireSodium();
    QByteArray salt(ContainerFormat2::SaltBytes, Qt::Uninitialized);
    randombytes_buf(salt.data(), salt.size());
    return salt;
}
