/*
 * Encrypts files into containers and decrypts them again, in two formats. Format 1 goes through
 * Transform, which streams the file with TBlowfish; format 2 goes chunk by chunk through
 * TFormat2Writer and TFormat2Reader. DecryptAnyFileTo tells them apart by the tag at the start of
 * the file. Both check the source with OpenSource, write to a QSaveFile and call Commit last, so a
 * failure before that throws and leaves an existing target as it was.
 */
#include "crypto/Container.h"

#include "crypto/CipherErrors.h"
#include "crypto/DeviceIo.h"
#include "crypto/TBlowfish.h"
#include "crypto/TFormat2Reader.h"
#include "crypto/TFormat2Writer.h"
#include "crypto/TSha1.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

QString Quoted(const QString& path) {
    return u'"' + QDir::toNativeSeparators(path) + u'"';
}

// Opens a regular file of less than ContainerSizeLimit bytes for reading. The messages are whole
// sentences for encrypting and decrypting, so that each translates as a whole.
void OpenSource(QFile& source, bool encrypt) {
    const QString sourcePath = source.fileName();
    // A pipe or device has no size to take (and opening a pipe waits for a writer).
    const QFileInfo info(sourcePath);
    // A path that does not exist passes this check, so that open() below reports it with the
    // system's reason.
    if (info.exists() && !info.isFile())
        throw EContainerError(
            (encrypt ? QCoreApplication::translate("Stowbox", "Cannot encrypt %1: it is not a regular file")
                     : QCoreApplication::translate("Stowbox", "Cannot decrypt %1: it is not a regular file"))
                .arg(Quoted(sourcePath)));
    if (!source.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw EContainerError(QCoreApplication::translate("Stowbox", "Cannot open %1 for reading: %2")
                                  .arg(Quoted(sourcePath), source.errorString()));
    const qint64 size = source.size();
    // Below the limit the size fits the quint32 that Transform passes to the stream functions; 4
    // GiB, 4294967296 bytes, would wrap to 0.
    if (size >= ContainerSizeLimit)
        throw EContainerError(
            (encrypt ? QCoreApplication::translate(
                           "Stowbox", "Cannot encrypt %1: it has %2 bytes, and files of 4 GiB (%3 bytes) "
                                      "or more are not supported")
                     : QCoreApplication::translate(
                           "Stowbox", "Cannot decrypt %1: it has %2 bytes, and files of 4 GiB (%3 bytes) "
                                      "or more are not supported"))
                .arg(Quoted(sourcePath), QString::number(size), QString::number(ContainerSizeLimit)));
}

void OpenTarget(QSaveFile& target) {
    // QSaveFile writes to a temporary file and drops it when destroyed without a commit.
    if (!target.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw EContainerError(QCoreApplication::translate("Stowbox", "Cannot create %1: %2")
                                  .arg(Quoted(target.fileName()), target.errorString()));
}

void Commit(QSaveFile& target) {
    if (!target.commit())
        throw EContainerError(QCoreApplication::translate("Stowbox", "Cannot save %1: %2")
                                  .arg(Quoted(target.fileName()), target.errorString()));
}

void WriteOut(QSaveFile& target, const char* data, qsizetype size) {
    // A short write counts as a failure too, not only the -1 of an error.
    if (target.write(data, size) != size)
        throw EContainerError(QCoreApplication::translate("Stowbox", "Cannot write %1: %2")
                                  .arg(Quoted(target.fileName()), target.errorString()));
}

// Returns the source's size.
qint64 Transform(const QString& sourcePath, const QString& targetPath, const QByteArray& passphrase,
                 bool encrypt) {
    QFile source(sourcePath);
    OpenSource(source, encrypt);
    const qint64 size = source.size();
    QSaveFile target(targetPath);
    OpenTarget(target);
    TBlowfish cipher;
    cipher.InitFromPassphrase<TSha1>(passphrase);
    const quint32 done = encrypt ? cipher.EncryptStreamBytes(source, target, quint32(size))
                                 : cipher.DecryptStreamBytes(source, target, quint32(size));
    cipher.Wipe();
    // The source may have been shortened since its size was taken. Throwing before Commit keeps a
    // partial result from replacing the target.
    if (done != size)
        throw EContainerError(
            (encrypt ? QCoreApplication::translate(
                           "Stowbox", "Cannot encrypt %1: it changed while it was read (%2 of %3 bytes)")
                     : QCoreApplication::translate(
                           "Stowbox", "Cannot decrypt %1: it changed while it was read (%2 of %3 bytes)"))
                .arg(Quoted(sourcePath), QString::number(done), QString::number(size)));
    Commit(target);
    return size;
}

void DecryptFormat2(QFile& source, QSaveFile& target, const TContainerReading& reading) {
    // The callback may write plaintext to target while later chunks are still unread, so the
    // caller may commit only after this function has returned normally.
    TFormat2Reader reader(reading.Passphrase, reading.Binding,
                          [&target](const char* data, qsizetype size) { WriteOut(target, data, size); });
    QByteArray buffer(ContainerFormat2::ChunkBytes, Qt::Uninitialized);
    try {
        while (const qsizetype got = ReadFully(source, buffer.data(), buffer.size()))
            reader.Feed(buffer.constData(), got);
        // Only here does the reader learn that no more bytes follow.
        reader.Finish();
    } catch (const EContainerDamaged& damaged) {
        // The reader knows no file name and throws just the end of the sentence, which is
        // completed here with its kind kept. Failures of WriteOut are plain EContainerErrors and
        // pass this handler by.
        throw EContainerError(QCoreApplication::translate("Stowbox", "Cannot decrypt %1: it is %2")
                                  .arg(Quoted(source.fileName()), QString::fromUtf8(damaged.what())),
                              damaged.Kind());
    }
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
    // min() is there because chopped() must not get more than the length: a one-character path
    // becomes empty and is refused below.
    const QString plainPath = path.chopped(std::min<qsizetype>(path.size(), suffix.size()));
    // The last test refuses a name that is nothing but the suffix, for example directly after
    // "dir/", as no name would be left for the plain file.
    if (!path.endsWith(suffix, Qt::CaseInsensitive) || QFileInfo(plainPath).fileName().isEmpty())
        throw EContainerError(QCoreApplication::translate(
                                  "Stowbox", "Cannot decrypt %1: a container's name ends in \"%2\" after "
                                             "the name of the file it holds")
                                  .arg(Quoted(path), suffix));
    DecryptFileTo(path, plainPath, passphrase);
}

qint64 EncryptFileToFormat2(const QString& plainPath, const QString& containerPath,
                            const TFormat2Keying& keying, const TContainerBinding& binding) {
    QFile source(plainPath);
    OpenSource(source, true);
    const qint64 size = source.size();
    TFormat2Writer writer(keying, binding);
    QSaveFile target(containerPath);
    OpenTarget(target);
    WriteOut(target, writer.Header().constData(), writer.Header().size());
    QByteArray plain(ContainerFormat2::ChunkBytes, Qt::Uninitialized);
    // Room for a full chunk once sealed; a shorter one fills only got + ChunkOverhead bytes, and
    // only those are written.
    QByteArray sealed(ContainerFormat2::ChunkBytes + ContainerFormat2::ChunkOverhead, Qt::Uninitialized);
    qint64 done = 0;
    // The writer says when the container is complete; an empty read does not end the loop but goes
    // to Seal() like any other.
    while (!writer.Finished()) {
        const qsizetype got = ReadFully(source, plain.data(), plain.size());
        writer.Seal(plain.constData(), got, sealed.data());
        WriteOut(target, sealed.constData(), got + ContainerFormat2::ChunkOverhead);
        done += got;
    }
    if (done != size)
        throw EContainerError(
            QCoreApplication::translate("Stowbox",
                                        "Cannot encrypt %1: it changed while it was read (%2 of %3 bytes)")
                .arg(Quoted(plainPath), QString::number(done), QString::number(size)));
    Commit(target);
    return size;
}

TContainerBinding LocalContainerBinding(const QString& containerPath) {
    // The directory and suffix are left out, so moving a container keeps its binding while
    // renaming it changes it: "/a/notes.txt" plus the suffix gives "notes.txt".
    const QString name = QFileInfo(containerPath).fileName();
    const QLatin1String suffix(ContainerSuffix);
    return {name.endsWith(suffix, Qt::CaseInsensitive) ? name.chopped(suffix.size()) : name};
}

int DecryptAnyFileTo(const QString& containerPath, const QString& plainPath,
                     const TContainerReading& reading) {
    QFile source(containerPath);
    OpenSource(source, false);
    char head[ContainerFormat2::TagBytes];
    // A file shorter than the tag gives fewer bytes, and the view below covers only those, as the
    // rest of head is uninitialised.
    const qsizetype got = ReadFully(source, head, sizeof head);
    if (!ContainerFormat2::StartsWithTag(QByteArrayView(head, got))) {
        // A format-2 container with a damaged tag looks like format 1, so a caller that expects
        // format 2 sets OnlyFormat2 to get an error instead of format-1 output.
        if (reading.OnlyFormat2)
            throw EContainerError(QCoreApplication::translate(
                                      "Stowbox", "Cannot decrypt %1: it is not a format-2 container (it is "
                                                 "damaged, or of format 1)")
                                      .arg(Quoted(containerPath)));
        // Transform opens the file again by its path and reads it from the start; format 1 takes
        // only the pass phrase, not the binding.
        source.close();
        Transform(containerPath, plainPath, reading.Passphrase, false);
        return 1;
    }
    // The reader is fed the container from its first byte, tag included.
    source.seek(0);
    QSaveFile target(plainPath);
    OpenTarget(target);
    DecryptFormat2(source, target, reading);
    Commit(target);
    return 2;
}
