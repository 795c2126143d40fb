#pragma once

#include <QByteArray>
#include <QString>

// An encrypted container is the plain file's bytes in Blowfish CBC with residual-block
// termination, keyed with the SHA-1 digest of the passphrase: same length, no header.
// Output goes to a temporary file beside the target that replaces the target only when it is
// complete; on failure the target is left as it was.

// Containers count their length in 32 bits: files of this size or more are refused.
inline constexpr qint64 ContainerSizeLimit = qint64(1) << 32;
inline constexpr char ContainerSuffix[] = ".crp";

// Writes path + ".crp"; returns the plain file's size.
qint64 EncryptToContainer(const QString& path, const QByteArray& passphrase);
// Writes path less its ".crp" ending.
void DecryptContainer(const QString& path, const QByteArray& passphrase);

qint64 EncryptFileTo(const QString& plainPath, const QString& containerPath, const QByteArray& passphrase);
void DecryptFileTo(const QString& containerPath, const QString& plainPath, const QByteArray& passphrase);
