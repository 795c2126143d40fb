/*
 * Produces the header and the sealed chunks of a container. The constructor derives the key, fills
 * in the header and starts the stream state, which then advances with each sealed chunk. The
 * chunks must therefore be written in the order they were sealed, behind the header, and the first
 * short one ends the stream.
 */
#include "crypto/TFormat2Writer.h"

#include "crypto/CipherErrors.h"
#include "crypto/ContainerKeys.h"
#include "crypto/TSecretStreamState.h"

#include <QCoreApplication>
#include <QtEndian>

TFormat2Writer::TFormat2Writer(const TFormat2Keying& keying, const TContainerBinding& binding)
    : FAssociatedData(binding.AssociatedData()), FState(std::make_unique<TSecretStreamState>()) {
    using namespace ContainerFormat2;
    // Checked before the costly key derivation, with the same test the reader applies to the
    // header.
    if (!keying.Derivation.Acceptable())
        throw ECipherError(
            QCoreApplication::translate(
                "Stowbox", "Argon2id limits of %1 passes and %2 KiB are outside what readers accept.")
                .arg(keying.Derivation.OpsLimit)
                .arg(keying.Derivation.MemLimitKiB));
    const TContainerKey key = ContainerKeyFor(keying.Passphrase, keying.Salt, keying.Derivation);
    FHeader.resize(HeaderBytes);
    uchar* h = reinterpret_cast<uchar*>(FHeader.data());
    std::copy(std::begin(Tag), std::end(Tag), h);
    h[VersionOffset] = Version;
    h[HeaderLengthOffset] = uchar(HeaderBytes);
    qToBigEndian(keying.Derivation.OpsLimit, h + OpsLimitOffset);
    qToBigEndian(keying.Derivation.MemLimitKiB, h + MemLimitOffset);
    std::copy(keying.Salt.cbegin(), keying.Salt.cend(), h + SaltOffset);
    // Writes libsodium's random stream header into the space left for it in FHeader, so the header
    // is complete only after this call.
    crypto_secretstream_xchacha20poly1305_init_push(&FState->State, h + StreamHeaderOffset, key.Data());
}

TFormat2Writer::~TFormat2Writer() = default;

void TFormat2Writer::Seal(const char* plain, qsizetype size, char* out) {
    if (FFinished || size < 0 || size > ContainerFormat2::ChunkBytes)
        throw ECipherError(QStringLiteral("A format-2 container was sealed out of order."));
    // The size alone decides the tag. Two and a half chunks give two message tags and a final one;
    // exactly two chunks need a third call with size 0 to get the final tag.
    FFinished = size < ContainerFormat2::ChunkBytes;
    const uchar tag = FFinished ? crypto_secretstream_xchacha20poly1305_TAG_FINAL
                                : crypto_secretstream_xchacha20poly1305_TAG_MESSAGE;
    crypto_secretstream_xchacha20poly1305_push(&FState->State, reinterpret_cast<uchar*>(out), nullptr,
                                               reinterpret_cast<const uchar*>(plain), size_t(size),
                                               reinterpret_cast<const uchar*>(FAssociatedData.constData()),
                                               size_t(FAssociatedData.size()), tag);
}
