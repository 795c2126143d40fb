#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The header field that marks one message of a file stored as several (a chunk set):
//
//   X-Stowbox-Chunk: 2/3; size=5242880;
//    id=0f3a...(32 hex digits);
//    sha256=9b1c...(64 hex digits, on the last chunk only)
//
// "index/count" counts from 1; size is the whole file's plain size; id is random and the same on
// every chunk of the set; sha256 is the digest of the whole plain file. Messages of files that fit
// in one message carry no such field.
struct TChunkHeader {
    static constexpr char FieldName[] = "X-Stowbox-Chunk";
    static constexpr int IdBytes = 16;

    QByteArray Id; // IdBytes random bytes
    int Index = 1; // from 1
    int Count = 1;
    qint64 WholeSize = 0;
    QByteArray Sha256; // 32 bytes on the last chunk, else empty

    bool IsLast() const { return Index == Count; }

    // The field's lines, folded as above, each ending in CR LF.
    QByteArray FieldLines() const;
    // The unfolded value of a fetched field; nothing when it is not one this format gives (unknown
    // parameters are skipped, so a later writer may add some).
    static std::optional<TChunkHeader> Parse(QByteArrayView value);

    // The name a chunk is stored under: "name.chunk-002-of-120", the index padded to the count's
    // width (at least three digits), so the chunks sort by name in their order.
    static QString ChunkName(const QString& fileName, int index, int count);
    // The file's name when chunkName is that chunk's name, else an empty string.
    static QString FileNameOf(const QString& chunkName, int index, int count);
};
