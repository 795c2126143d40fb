#pragma once

#include "crypto/ContainerFormat2.h"

#include <QByteArray>
#include <QString>

// Format 1 of the encrypted container is the plain file's bytes in Blowfish CBC with
// residual-block termination, keyed with the SHA-1 digest of the passphrase: same length, no
// header, no integrity. Format 2 (ContainerFormat2.h) is authenticated and starts with a tag;
// readers tell the two apart by that tag.
// Output goes to a temporary file beside the target that replaces the target only when it is
// complete; on failure the target is left as it was.

// Containers count their length in 32 bits: files of this size or more are refused.
inline constexpr qint64 ContainerSizeLimit = qint64(1) << 32;
inline constexpr char ContainerSuffix[] = ".crp";

// How long the container of a plain file of this size is in format 1 (as long as the file) or 2.
constexpr qint64 ContainerSize(int format, qint64 plainSize) {
    return format == 2 ? ContainerFormat2::ContainerSize(plainSize) : plainSize;
}

// Writes path + ".crp"; returns the plain file's size.
qint64 EncryptToContainer(const QString& path, const QByteArray& passphrase);
// Writes path less its ".crp" ending.
void DecryptContainer(const QString& path, const QByteArray& passphrase);

qint64 EncryptFileTo(const QString& plainPath, const QString& containerPath, const QByteArray& passphrase);
void DecryptFileTo(const QString& containerPath, const QString& plainPath, const QByteArray& passphrase);

// Writes a format-2 container bound to binding; returns the plain file's size.
qint64 EncryptFileToFormat2(const QString& plainPath, const QString& containerPath,
                            const TFormat2Keying& keying, const TContainerBinding& binding);

// How a container is read: format 2 when it starts with the tag, else format 1 unless only
// format 2 is accepted (then a damaged tag cannot pass as a format-1 file). A version-3 container
// must be bound to binding.
struct TContainerReading {
    QByteArray Passphrase;
    bool OnlyFormat2 = false;
    TContainerBinding Binding;
};

// The binding of a container file kept outside the mailbox: the name of the file it holds, that
// is its own name less ".crp", as a saved attachment of a stored file is named.
TContainerBinding LocalContainerBinding(const QString& containerPath);
// Returns the format read. A format-2 container that does not verify is an EContainerError
// ending in "damaged or encrypted with another pass phrase", and nothing is written.
int DecryptAnyFileTo(const QString& containerPath, const QString& plainPath,
                     const TContainerReading& reading);
