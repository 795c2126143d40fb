#include "crypto/Container.h"

#include "crypto/CipherErrors.h"
#include "crypto/TBlowfish.h"
#include "crypto/TSha1.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

QString Quoted(const QString& path) {
    return u'"' + QDir::toNativeSeparators(path) + u'"';
}

// Returns the source's size.
qint64 Transform(const QString& sourcePath, const QString& targetPath, const QByteArray& passphrase,
                 bool encrypt) {
    const QString verb = encrypt ? QStringLiteral("encrypt") : QStringLiteral("decrypt");
    // A pipe or device has no size to take (and opening a pipe waits for a writer).
    const QFileInfo info(sourcePath);
    if (info.exists() && !info.isFile())
        throw EContainerError(
            QStringLiteral("Cannot %1 %2: it is not a regular file").arg(verb, Quoted(sourcePath)));
    QFile source(sourcePath);
    if (!source.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw EContainerError(
            QStringLiteral("Cannot open %1 for reading: %2").arg(Quoted(sourcePath), source.errorString()));
    const qint64 size = source.size();
    if (size >= ContainerSizeLimit)
        throw EContainerError(
            QStringLiteral("Cannot %1 %2: it has %3 bytes, and files of 4 GiB (%4 bytes) "
                           "or more are not supported")
                .arg(verb, Quoted(sourcePath), QString::number(size), QString::number(ContainerSizeLimit)));

    QSaveFile target(targetPath);
    if (!target.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw EContainerError(
            QStringLiteral("Cannot create %1: %2").arg(Quoted(targetPath), target.errorString()));
    TBlowfish cipher;
    cipher.InitFromPassphrase<TSha1>(passphrase);
    const quint32 done = encrypt ? cipher.EncryptStreamBytes(source, target, quint32(size))
                                 : cipher.DecryptStreamBytes(source, target, quint32(size));
    cipher.Wipe();
    if (done != size)
        throw EContainerError(
            QStringLiteral("Cannot %1 %2: it changed while it was read (%3 of %4 bytes)")
                .arg(verb, Quoted(sourcePath), QString::number(done), QString::number(size)));
    if (!target.commit())
        throw EContainerError(
            QStringLiteral("Cannot save %1: %2").arg(Quoted(targetPath), target.errorString()));
    return size;
}

} // namespace

qint64 EncryptFileTo(const QString& plainPath, const QString& containerPath, const QByteArray& passphrase) {
    return Transform(plainPath, containerPath, passphrase, true);
}

void DecryptFileTo(const QString& containerPath, const QString& plainPath, const QByteArray& passphrase) {
    Transform(containerPath, plainPath, passphrase, false);
}

qint64 EncryptToContainer(const QString& path, const QByteArray& passphrase) {
    return EncryptFileTo(path, path + QLatin1String(ContainerSuffix), passphrase);
}

// Dropping four characters from any other name would write over an unrelated file.
void DecryptContainer(const QString& path, const QByteArray& passphrase) {
    const QLatin1String suffix(ContainerSuffix);
    const QString plainPath = path.chopped(std::min<qsizetype>(path.size(), suffix.size()));
    if (!path.endsWith(suffix, Qt::CaseInsensitive) || QFileInfo(plainPath).fileName().isEmpty())
        throw EContainerError(QStringLiteral("Cannot decrypt %1: a container's name ends in \"%2\" after "
                                             "the name of the file it holds")
                                  .arg(Quoted(path), suffix));
    DecryptFileTo(path, plainPath, passphrase);
}
