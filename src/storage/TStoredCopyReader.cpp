/*
 * Downloads a stored file into an owner-only temporary file, then reads the plain bytes once more
 * for their SHA-256 and for whether they look like data. The download runs under the session's own
 * machinery, with its options and progress hook swapped for the length of the call and put back
 * afterwards. When the download or the second pass fails, the temporary file is removed before the
 * error leaves.
 */
#include "storage/TStoredCopyReader.h"

#include "storage/EStorageError.h"
#include "storage/TDownloadOperation.h"
#include "storage/TOptionsScope.h"
#include "storage/TPlainContentCheck.h"
#include "storage/TSha256.h"
#include "storage/TStorageSession.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

constexpr qint64 ReadBlockBytes = 1 << 20;

// The session's progress hook for one read, put back on every path.
class THookScope {
public:
    explicit THookScope(TStorageSession& session) : FSession(session), FHook(session.ProgressHook()) {}
    ~THookScope() { FSession.SetProgressHook(FHook); }
    THookScope(const THookScope&) = delete;
    THookScope& operator=(const THookScope&) = delete;
    const TTransferProgressHook& Hook() const { return FHook; }

private:
    TStorageSession& FSession;
    TTransferProgressHook FHook;
};

} // namespace

// Creates the file empty, so that its permissions are set before any plain byte arrives. Numbers
// start at copy-1 and are not reused after a failure; a second reader on the same directory would
// start at copy-1 again and truncate that file.
QString TStoredCopyReader::NewPath() {
    const QString path = FDirectory.filePath(QStringLiteral("copy-%1").arg(++FNext));
    // The download keeps the permissions of a file that exists: the plain bytes stay private.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner))
        throw EStorageError(QCoreApplication::translate("Stowbox", "Cannot write \"%1\": %2")
                                .arg(QDir::toNativeSeparators(path), file.errorString()),
                            TErrorKind::ekLocalFile);
    return path;
}

TStoredCopy TStoredCopyReader::Read(const TFileInfo& file, const QByteArray& passphrase, bool onlyFormat2) {
    TStoredCopy copy;
    copy.Path = NewPath();
    TStorageOptions options = FSession.Options();
    options.ContainerPassphrase = passphrase;
    // A source left in place would be asked on first use and its answer would replace the caller's
    // pass phrase.
    options.ContainerPassphraseSource = nullptr;
    // Both fields work together in the session's Reading: format 2 with ReadFormat1 off refuses
    // format 1, while ReadFormat1 on accepts either format.
    options.ContainerFormat = onlyFormat2 ? 2 : options.ContainerFormat;
    options.ReadFormat1 = !onlyFormat2;
    try {
        const TOptionsScope optionsScope(FSession, options);
        const THookScope hookScope(FSession);
        // The format read is known only from the End report, so the hook picks it up there and
        // passes each report on to the caller's hook. It refers to locals, which is sound because
        // hookScope takes it out of the session before they go.
        FSession.SetProgressHook([&copy, &hookScope](const TTransferProgress& progress) {
            if (progress.Step == TTransferStep::tsEnd)
                copy.Format = progress.Format;
            if (hookScope.Hook())
                hookScope.Hook()(progress);
        });
        TDownloadOperation(FSession).Download({std::make_shared<TFileInfo>(file)}, {copy.Path});
    } catch (const EStowboxError& e) {
        QFile::remove(copy.Path);
        // The native spelling is replaced first, then the one with forward slashes; where both are
        // the same, the second replacement finds nothing.
        const QString message = e.Message()
                                    .replace(QDir::toNativeSeparators(copy.Path), file.FileName)
                                    .replace(copy.Path, file.FileName);
        throw EStorageError(message, e.Kind(), e.ServerText(), e.Reason());
    } catch (...) {
        QFile::remove(copy.Path);
        throw;
    }
    copy.Verified = copy.Format == 2 || file.Chunks;

    QFile plain(copy.Path);
    if (!plain.open(QIODevice::ReadOnly)) {
        QFile::remove(copy.Path);
        throw EStorageError(QCoreApplication::translate("Stowbox", "Cannot read \"%1\": %2")
                                .arg(QDir::toNativeSeparators(copy.Path), plain.errorString()),
                            TErrorKind::ekLocalFile);
    }
    TSha256 digest;
    TPlainContentCheck check;
    QByteArray block(ReadBlockBytes, Qt::Uninitialized);
    qint64 length = 0;
    // A file of 2.5 MiB comes as blocks of 1, 1 and 0.5 MiB; only the first length bytes of the
    // buffer are valid. An empty file skips the loop.
    while ((length = plain.read(block.data(), block.size())) > 0) {
        const QByteArrayView data(block.constData(), length);
        digest.Add(data);
        check.Add(data);
    }
    // The loop ends on 0 at the end of the file and on -1 after an error; a digest of half a file
    // must not be returned.
    if (length < 0) {
        // Taken before close, which resets the error string; closing comes before removal because
        // Windows does not delete an open file.
        const QString problem = plain.errorString();
        plain.close();
        QFile::remove(copy.Path);
        throw EStorageError(QCoreApplication::translate("Stowbox", "Cannot read \"%1\": %2")
                                .arg(QDir::toNativeSeparators(copy.Path), problem),
                            TErrorKind::ekLocalFile);
    }
    copy.Sha256 = digest.Result();
    copy.LooksLikeData = check.LooksLikeData();
    return copy;
}
