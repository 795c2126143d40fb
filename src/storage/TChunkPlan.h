#pragma once

#include <QtGlobal>

#include <functional>

// How one file is split into messages under a message size limit: one message when it fits (and
// is below the container limit), else the fewest chunks, every one as large as the limit allows
// but the last.
class TChunkPlan {
public:
    // The exact size of the message that carries plainBytes of the file as chunk index (from 1) of
    // count; count 0 asks for the message of a file that is not split.
    using TMessageSize = std::function<qint64(qint64 plainBytes, int index, int count)>;

    // limit 0: no message limit, only the container's. Throws EStorageError when the limit leaves
    // no room for a single byte of the file.
    static TChunkPlan Make(qint64 fileSize, qint64 limit, qint64 containerLimit,
                           const TMessageSize& messageSize);

    bool Chunked() const { return FCount > 0; }
    // Messages to send: 1 for a file that is not split.
    int Messages() const { return FCount > 0 ? FCount : 1; }
    // Chunks of a split file (0 when not split).
    int Count() const { return FCount; }
    qint64 ChunkBytes() const { return FChunkBytes; }
    qint64 Offset(int index) const { return (index - 1) * FChunkBytes; }
    qint64 Length(int index) const;
    qint64 FileSize() const { return FFileSize; }

private:
    qint64 FFileSize = 0;
    qint64 FChunkBytes = 0;
    int FCount = 0;
};
