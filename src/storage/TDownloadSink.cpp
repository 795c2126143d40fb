#include "TDownloadSink.h"

#include "EStorageError.h"
#include "TSha1.h"

#include <QDir>

TDownloadSink::TDownloadSink(const QString& destination, const QByteArray& passphrase)
    : FDestination(destination), FFile(destination) {
    if (!FFile.open(QIODevice::WriteOnly))
        throw EStorageError(QStringLiteral("Cannot write \"%1\": %2")
                                .arg(QDir::toNativeSeparators(destination), FFile.errorString()));
    FCipher.InitFromPassphrase<TSha1>(passphrase);
}

void TDownloadSink::SetNotices(TBegin begin, TProgress progress, TEnd end) {
    FBegin = std::move(begin);
    FProgress = std::move(progress);
    FEnd = std::move(end);
}

void TDownloadSink::begin(const TImapBodySection& section) {
    FStarted = true;
    if (FBegin)
        FBegin(section.size);
}

void TDownloadSink::write(QByteArrayView chunk) {
    FBase64.reserve(FBase64.size() + chunk.size());
    for (const char c : chunk) {
        if (c != '\r' && c != '\n')
            FBase64.append(c);
    }
    Decode(false);
}

void TDownloadSink::progress(qint64 received) {
    if (FProgress)
        FProgress(received);
}

void TDownloadSink::end(bool /*complete*/) {
    if (FEnd)
        FEnd();
}

// RFC 2045 section 6.8: whole groups of four as they come; the rest waits for the next chunk.
void TDownloadSink::Decode(bool final) {
    const qsizetype usable = final ? FBase64.size() : FBase64.size() / 4 * 4;
    if (usable > 0) {
        auto decoded =
            QByteArray::fromBase64Encoding(FBase64.left(usable), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            throw EStorageError(QStringLiteral("The stored data of \"%1\" is damaged (not valid base64).")
                                    .arg(QDir::toNativeSeparators(FDestination)));
        FBase64.remove(0, usable);
        FPlain += *decoded;
    }
    WritePlain(FPlain, final);
}

// Whole cipher blocks as they come; a short last block only at the very end, where the
// chain's residual rule applies.
void TDownloadSink::WritePlain(QByteArray& plain, bool final) {
    const qsizetype usable = final ? plain.size() : plain.size() / 8 * 8;
    if (usable == 0)
        return;
    FCipher.DecryptCbc(plain.constData(), plain.data(), usable);
    if (FFile.write(plain.constData(), usable) != usable)
        throw EStorageError(QStringLiteral("Cannot write \"%1\": %2")
                                .arg(QDir::toNativeSeparators(FDestination), FFile.errorString()));
    FPlainBytes += usable;
    plain.remove(0, usable);
}

void TDownloadSink::Finish() {
    Decode(true);
}

void TDownloadSink::Commit() {
    if (!FFile.commit())
        throw EStorageError(QStringLiteral("Cannot write \"%1\": %2")
                                .arg(QDir::toNativeSeparators(FDestination), FFile.errorString()));
}
