#pragma once

#include "crypto/ContainerFormat2.h"

#include <memory>

struct TSecretStreamState;

// Writes a format-2 container: Header() first, then Seal() for each chunk of the file in order.
// Every chunk but the last is exactly ContainerFormat2::ChunkBytes; the first shorter one (empty
// when the file is a multiple of the chunk size) is sealed as the final one.
class TFormat2Writer {
public:
    // Derives the key (or takes it from the run's keys) and draws the stream header.
    TFormat2Writer(const TFormat2Keying& keying, const TContainerBinding& binding);
    ~TFormat2Writer();
    TFormat2Writer(const TFormat2Writer&) = delete;
    TFormat2Writer& operator=(const TFormat2Writer&) = delete;

    const QByteArray& Header() const { return FHeader; }
    // Writes size + ChunkOverhead bytes to out. Throws ECipherError after the final chunk.
    void Seal(const char* plain, qsizetype size, char* out);
    bool Finished() const { return FFinished; }

private:
    QByteArray FHeader;
    QByteArray FAssociatedData;
    std::unique_ptr<TSecretStreamState> FState;
    bool FFinished = false;
};
