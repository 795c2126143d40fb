#include "crypto/TFormat2Reader.h"

#include "crypto/CipherErrors.h"
#include "crypto/ContainerKeys.h"
#include "crypto/TSecretStreamState.h"

#include <QtEndian>

#include <cstring>

namespace {

using namespace ContainerFormat2;

constexpr qsizetype SealedChunkBytes = ChunkBytes + ChunkOverhead;

[[noreturn]] void Damaged() {
    throw EContainerDamaged();
}

} // namespace

TFormat2Reader::TFormat2Reader(const QByteArray& passphrase, TOutput output)
    : FPassphrase(passphrase), FOutput(std::move(output)), FBuffer(HeaderBytes, Qt::Uninitialized) {}

TFormat2Reader::~TFormat2Reader() = default;

void TFormat2Reader::Feed(const char* data, qsizetype size) {
    while (size > 0) {
        if (FFinal)
            Damaged(); // bytes behind the final chunk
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
        FBuffered = 0;
    }
}

// The tag, the version and the header's length must all be this format's; then the key for
// the header's salt and limits opens the stream.
void TFormat2Reader::ReadHeader() {
    const uchar* h = reinterpret_cast<const uchar*>(FBuffer.constData());
    if (!StartsWithTag(FBuffer) || h[VersionOffset] != Version || h[HeaderLengthOffset] != HeaderBytes)
        Damaged();
    TKeyDerivation derivation;
    derivation.OpsLimit = qFromBigEndian<quint32>(h + OpsLimitOffset);
    derivation.MemLimitKiB = qFromBigEndian<quint32>(h + MemLimitOffset);
    if (!derivation.Acceptable())
        Damaged();
    const QByteArray salt(FBuffer.constData() + SaltOffset, SaltBytes);
    const TContainerKey key = ContainerKeyFor(FPassphrase, salt, derivation);
    FState = std::make_unique<TSecretStreamState>();
    if (crypto_secretstream_xchacha20poly1305_init_pull(&FState->State, h + StreamHeaderOffset, key.Data()) !=
        0)
        Damaged();
    FBuffer.resize(SealedChunkBytes);
    FPlain.resize(ChunkBytes);
}

void TFormat2Reader::Open(const char* data, qsizetype size, bool last) {
    if (size < ChunkOverhead)
        Damaged();
    unsigned long long plainSize = 0;
    uchar tag = 0;
    if (crypto_secretstream_xchacha20poly1305_pull(&FState->State, reinterpret_cast<uchar*>(FPlain.data()),
                                                   &plainSize, &tag, reinterpret_cast<const uchar*>(data),
                                                   size_t(size), nullptr, 0) != 0)
        Damaged();
    const bool final = tag == crypto_secretstream_xchacha20poly1305_TAG_FINAL;
    if (final != last || (tag != crypto_secretstream_xchacha20poly1305_TAG_MESSAGE && !final))
        Damaged();
    FFinal = final;
    FPlainBytes += qint64(plainSize);
    if (plainSize > 0)
        FOutput(FPlain.constData(), qsizetype(plainSize));
}

void TFormat2Reader::Finish() {
    if (FFinal)
        return;
    if (!FState)
        Damaged(); // shorter than the header
    Open(FBuffer.constData(), FBuffered, true);
    FBuffered = 0;
}
