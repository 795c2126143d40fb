/*
 * Turns a container's byte stream back into plain bytes, one chunk at a time. A single buffer
 * collects first the header and then the sealed chunks; whether FState exists tells which of the
 * two is arriving. Once the header is whole its fields are checked, the key is derived and the
 * buffer is resized to one sealed chunk. A chunk that fills the buffer is opened as a middle one,
 * and what is left when the caller reports the end is opened as the final one. Feed calls must
 * therefore be followed by Finish: output handed on before that does not show that the container
 * is complete.
 */
#include "crypto/TFormat2Reader.h"

#include "crypto/CipherErrors.h"
#include "crypto/ContainerKeys.h"
#include "crypto/TSecretStreamState.h"

#include <QCoreApplication>
#include <QtEndian>

#include <cstring>

namespace {

using namespace ContainerFormat2;

constexpr qsizetype SealedChunkBytes = ChunkBytes + ChunkOverhead;

[[noreturn]] void Damaged() {
    throw EContainerDamaged();
}

} // namespace

TFormat2Reader::TFormat2Reader(const QByteArray& passphrase, const TContainerBinding& binding, TOutput output)
    : FPassphrase(passphrase), FBinding(binding.AssociatedData()), FOutput(std::move(output)),
      FBuffer(HeaderBytes, Qt::Uninitialized) {}

TFormat2Reader::~TFormat2Reader() = default;

// Fills FBuffer from the caller's piece and acts when it is full, so one call may complete several
// chunks or none.
void TFormat2Reader::Feed(const char* data, qsizetype size) {
    while (size > 0) {
        // Finish is what sets FFinal, because chunks opened from here are passed as not last. An
        // empty piece after Finish skips the loop and is accepted.
        if (FFinal)
            Damaged(); // bytes behind the final chunk
        // Takes no more than the buffer still lacks: with 10 bytes missing and 25 arriving, 10
        // complete the buffer and 15 go round the loop into the next chunk.
        const qsizetype take = std::min(size, FBuffer.size() - FBuffered);
        std::memcpy(FBuffer.data() + FBuffered, data, take);
        FBuffered += take;
        data += take;
        size -= take;
        if (FBuffered < FBuffer.size())
            return;
        if (!FState) {
            ReadHeader();
        } else {
            // A whole chunk is never the last: the last one is shorter.
            Open(FBuffer.constData(), FBuffered, false);
        }
        // The next chunk overwrites the buffer from its start; after the header this is already
        // the resized buffer.
        FBuffered = 0;
    }
}

// The tag, the version, the header's length and the limits must all be ones this program reads
// before the key, the costly part, is derived for the header's salt and limits.
void TFormat2Reader::ReadHeader() {
    // h points into FBuffer, so everything read through it must come before the resize at the end,
    // which may move the data.
    const uchar* h = reinterpret_cast<const uchar*>(FBuffer.constData());
    if (!StartsWithTag(FBuffer))
        Damaged();
    if (h[VersionOffset] != Version && h[VersionOffset] != UnboundVersion)
        throw EContainerDamaged(
            QCoreApplication::translate(
                "Stowbox", "of container version %1, which this program does not read (it reads %2 and %3)")
                .arg(h[VersionOffset])
                .arg(UnboundVersion)
                .arg(Version));
    if (h[HeaderLengthOffset] != HeaderBytes)
        throw EContainerDamaged(QCoreApplication::translate(
                                    "Stowbox", "damaged: its header claims %1 bytes where version %2 has %3")
                                    .arg(h[HeaderLengthOffset])
                                    .arg(h[VersionOffset])
                                    .arg(HeaderBytes));
    FVersion = h[VersionOffset];
    TKeyDerivation derivation;
    derivation.OpsLimit = qFromBigEndian<quint32>(h + OpsLimitOffset);
    derivation.MemLimitKiB = qFromBigEndian<quint32>(h + MemLimitOffset);
    if (!derivation.Acceptable())
        throw EContainerDamaged(
            QCoreApplication::translate(
                "Stowbox", "sealed with a key that takes %1 passes over %2 KiB to derive, outside what this "
                           "program accepts (%3 to %4 passes, %5 to %6 KiB)")
                .arg(derivation.OpsLimit)
                .arg(derivation.MemLimitKiB)
                .arg(crypto_pwhash_OPSLIMIT_MIN)
                .arg(TKeyDerivation::MostOpsLimit)
                .arg(crypto_pwhash_MEMLIMIT_MIN / 1024)
                .arg(TKeyDerivation::MostMemLimitKiB));
    // A container of UnboundVersion keeps the associated data empty, so it opens whatever binding
    // the caller gave.
    if (FVersion == Version)
        FAssociatedData = FBinding;
    const QByteArray salt(FBuffer.constData() + SaltOffset, SaltBytes);
    const TContainerKey key = ContainerKeyFor(FPassphrase, salt, derivation);
    FState = std::make_unique<TSecretStreamState>();
    if (crypto_secretstream_xchacha20poly1305_init_pull(&FState->State, h + StreamHeaderOffset, key.Data()) !=
        0)
        Damaged();
    // From here on a full buffer means a whole sealed chunk, and FPlain holds the most plain bytes
    // one can yield.
    FBuffer.resize(SealedChunkBytes);
    FPlain.resize(ChunkBytes);
}

// Verifies and decrypts one chunk, advancing the stream state. That state ties a chunk to those
// before it, so the calls must follow the container's order.
void TFormat2Reader::Open(const char* data, qsizetype size, bool last) {
    // Even a chunk without plain bytes has its overhead. A container cut exactly between two
    // chunks reaches this with size 0 and is refused.
    if (size < ChunkOverhead)
        Damaged();
    unsigned long long plainSize = 0;
    uchar tag = 0;
    if (crypto_secretstream_xchacha20poly1305_pull(
            &FState->State, reinterpret_cast<uchar*>(FPlain.data()), &plainSize, &tag,
            reinterpret_cast<const uchar*>(data), size_t(size),
            reinterpret_cast<const uchar*>(FAssociatedData.constData()),
            size_t(FAssociatedData.size())) != 0) {
        if (FVersion == Version)
            throw EContainerDamaged(QCoreApplication::translate(
                "Stowbox",
                "not the file stored under this name, or damaged or encrypted with another pass phrase"));
        Damaged();
    }
    // The tag must agree with the position: a final tag on a full chunk, or a short last chunk
    // without one, is refused, as are libsodium's push and rekey tags.
    const bool final = tag == crypto_secretstream_xchacha20poly1305_TAG_FINAL;
    if (final != last || (tag != crypto_secretstream_xchacha20poly1305_TAG_MESSAGE && !final))
        Damaged();
    FFinal = final;
    FPlainBytes += qint64(plainSize);
    // An empty final chunk, which ends a file that is a multiple of the chunk size, counts as
    // verified but causes no output call.
    if (plainSize > 0)
        FOutput(FPlain.constData(), qsizetype(plainSize));
}

// Opens the bytes left in the buffer as the final chunk; a second call after success does nothing.
void TFormat2Reader::Finish() {
    if (FFinal)
        return;
    if (!FState)
        Damaged(); // shorter than the header
    Open(FBuffer.constData(), FBuffered, true);
    FBuffered = 0;
}
