#pragma once

#include "crypto/ContainerFormat2.h"

#include <functional>
#include <memory>

struct TSecretStreamState;

// Reads a format-2 container fed in pieces of any size and hands on each chunk's plain bytes
// once the chunk is verified. Throws EContainerDamaged when the header is not one this program
// reads (version, length, Argon2id limits: all checked before the key is derived), a chunk fails
// to verify (damage, another pass phrase, a version-3 container bound to something else than
// binding), chunks are missing, reordered or follow the final one, or the container ends before
// its final chunk. Memory: one chunk.
class TFormat2Reader {
public:
    using TOutput = std::function<void(const char* data, qsizetype size)>;

    TFormat2Reader(const QByteArray& passphrase, const TContainerBinding& binding, TOutput output);
    ~TFormat2Reader();
    TFormat2Reader(const TFormat2Reader&) = delete;
    TFormat2Reader& operator=(const TFormat2Reader&) = delete;

    void Feed(const char* data, qsizetype size);
    // The container ended: verifies the last chunk.
    void Finish();
    qint64 PlainBytes() const { return FPlainBytes; }

private:
    void ReadHeader();
    void Open(const char* data, qsizetype size, bool last);

    QByteArray FPassphrase;
    QByteArray FBinding;
    QByteArray FAssociatedData; // the binding for version 3, else empty
    int FVersion = 0;
    TOutput FOutput;
    QByteArray FBuffer; // the header, then the chunk that is arriving
    qsizetype FBuffered = 0;
    QByteArray FPlain;
    std::unique_ptr<TSecretStreamState> FState;
    bool FFinal = false;
    qint64 FPlainBytes = 0;
};
