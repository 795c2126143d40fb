#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstddef>

// Format 2 of the container: authenticated, streamed in chunks.
//
//   offset  bytes  field
//        0      8  tag 89 53 42 58 0D 0A 1A 0A
//        8      1  version: 3, or 2 for containers written before names were bound
//        9      1  header length, 58
//       10      4  Argon2id operations limit, big-endian
//       14      4  Argon2id memory limit in KiB, big-endian
//       18     16  Argon2id salt
//       34     24  secretstream XChaCha20-Poly1305 header
//       58      -  chunks: every one but the last holds 64 KiB of the file and is tagged "message";
//                  the last holds less (none when the file is a multiple of 64 KiB) and is tagged
//                  "final". Each chunk is its plain bytes plus 17.
//
// Version 3 seals every chunk with associated data that names what the container is stored as
// (TContainerBinding): a server that swaps two stored files of equal size, or the chunks of two
// sets, makes them fail to verify. Version 2 chunks carry none; they stay readable.
//
// The tag's first byte has its high bit set and it holds CR, LF and ^Z, so a text-mode copy
// cannot keep it intact.
namespace ContainerFormat2 {
inline constexpr unsigned char Tag[8] = {0x89, 'S', 'B', 'X', 0x0D, 0x0A, 0x1A, 0x0A};
inline constexpr qsizetype TagBytes = sizeof(Tag);
inline constexpr unsigned char UnboundVersion = 2;
inline constexpr unsigned char Version = 3;
inline constexpr qsizetype SaltBytes = 16;
inline constexpr qsizetype StreamHeaderBytes = 24;
// Where each header field starts.
inline constexpr qsizetype VersionOffset = TagBytes;
inline constexpr qsizetype HeaderLengthOffset = VersionOffset + 1;
inline constexpr qsizetype OpsLimitOffset = HeaderLengthOffset + 1;
inline constexpr qsizetype MemLimitOffset = OpsLimitOffset + 4;
inline constexpr qsizetype SaltOffset = MemLimitOffset + 4;
inline constexpr qsizetype StreamHeaderOffset = SaltOffset + SaltBytes;
inline constexpr qsizetype HeaderBytes = StreamHeaderOffset + StreamHeaderBytes;
static_assert(HeaderBytes == 58);
inline constexpr qsizetype ChunkBytes = 64 * 1024;
inline constexpr qsizetype ChunkOverhead = 17;
inline constexpr qsizetype KeyBytes = 32;

// How long a container of a plain file of this size is.
constexpr qint64 ContainerSize(qint64 plainSize) {
    return HeaderBytes + plainSize + ChunkOverhead * (plainSize / ChunkBytes + 1);
}

// True when the container's first bytes are the tag. head may hold fewer bytes than the tag, as
// a short format-1 container does; it then never starts with the tag.
bool StartsWithTag(QByteArrayView head);
} // namespace ContainerFormat2

// Argon2id's limits as the header carries them.
struct TKeyDerivation {
    // What readers accept: twice the memory and more than twice the passes writers use. The header
    // that carries them is not authenticated, so a stored container may ask for anything.
    static constexpr quint32 MostOpsLimit = 8;
    static constexpr quint32 MostMemLimitKiB = 256 * 1024;

    quint32 OpsLimit = 3;
    quint32 MemLimitKiB = 128 * 1024; // with OpsLimit 3, about half a second on a desktop core

    bool Acceptable() const;
    friend bool operator==(const TKeyDerivation&, const TKeyDerivation&) = default;
};

// What a version-3 container is bound to: the name the file is stored under and, for one chunk of
// a set, the set's id and the chunk's place in it. None of it is written into the container.
struct TContainerBinding {
    QString Name;
    QByteArray SetId; // empty for a file stored in one message
    int Index = 0;    // from 1 in a set, else 0
    int Count = 0;    // the set's chunks, else 0

    // The associated data of every chunk: the name's UTF-8 length (4 bytes, big-endian), the name
    // in UTF-8, Index and Count (4 bytes each, big-endian), then the set's id.
    QByteArray AssociatedData() const;
};

// What a format-2 container is written with: the pass phrase, the account's salt and Argon2id's limits.
struct TFormat2Keying {
    QByteArray Passphrase;
    QByteArray Salt; // ContainerFormat2::SaltBytes
    TKeyDerivation Derivation;
};

// A new random salt for an account.
QByteArray NewContainerSalt();
