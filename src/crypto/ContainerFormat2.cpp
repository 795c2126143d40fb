/*
 * Covers the parts of format 2 that need code: recognising the tag, bounding the key-derivation
 * limits a header carries, laying out the associated data and making salts. The assertions tie the
 * header's fixed sizes to libsodium's, so a mismatch stops the build instead of shifting fields.
 */
#include "crypto/ContainerFormat2.h"

#include "crypto/ContainerKeys.h"

#include <QtEndian>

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

bool TKeyDerivation::Acceptable() const {
    return OpsLimit >= crypto_pwhash_OPSLIMIT_MIN && OpsLimit <= MostOpsLimit &&
           MemLimitKiB >= crypto_pwhash_MEMLIMIT_MIN / 1024 && MemLimitKiB <= MostMemLimitKiB;
}

QByteArray TContainerBinding::AssociatedData() const {
    const QByteArray name = Name.toUtf8();
    // For the name "a.txt" the fixed part is 4 + 5 + 8 = 17 bytes: length at 0, name at 4, Index
    // at 9, Count at 13. SetId needs no length of its own because it comes last.
    QByteArray data(4 + name.size() + 8, Qt::Uninitialized);
    uchar* at = reinterpret_cast<uchar*>(data.data());
    qToBigEndian(quint32(name.size()), at);
    std::memcpy(at + 4, name.constData(), size_t(name.size()));
    qToBigEndian(quint32(Index), at + 4 + name.size());
    qToBigEndian(quint32(Count), at + 8 + name.size());
    return data + SetId;
}

QByteArray NewContainerSalt() {
    RequireSodium();
    QByteArray salt(ContainerFormat2::SaltBytes, Qt::Uninitialized);
    randombytes_buf(salt.data(), salt.size());
    return salt;
}
