#include "storage/TDownloadSink.h"

#include "crypto/CipherErrors.h"
#include "crypto/Container.h"
#include "crypto/TSha1.h"
#include "storage/EStorageError.h"

#include <QDir>

#include <openssl/evp.h>

#include <cerrno>
#include <cstring>

namespace {

// Decoded chunks (up to some 48 KiB each) that may wait for the writing thread.
constexpr qsizetype ChunksAhead = 4;

// The base64 form of size bytes, and the most it may take with line breaks: a CRLF after every
// group of four, far more than any writer uses.
qint64 EncodedSize(qint64 size) {
    return 4 * ((size + 2) / 3);
}
qint64 MostWithLineBreaks(qint64 size) {
    const qint64 encoded = EncodedSize(size);
    return encoded + 2 * (encoded / 4 + 1);
}

// Makes room for `more` bytes after the first `used` ones, keeping those.
char* Room(QByteArray& buffer, qsizetype used, qsizetype more) {
    if (buffer.size() < used + more)
        buffer.resize(used + more);
    return buffer.data() + used;
}

} // namespace

TDownloadSink::TDownloadSink(const QString& destination, const QByteArray& passphrase)
    : FDestination(destination), FFile(destination), FPassphrase(passphrase), FPipe(ChunksAhead) {
    // Whole decrypted chunks go to the file at once; a second buffer would only copy them.
    if (!FFile.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw EStorageError(QStringLiteral("Cannot write \"%1\": %2")
                                .arg(QDir::toNativeSeparators(destination), FFile.errorString()),
                            TErrorKind::ekLocalFile);
    FCipher.InitFromPassphrase<TSha1>(passphrase);
}

TDownloadSink::TDownloadSink(QFileDevice& target, const QString& destination, const QByteArray& passphrase)
    : FDestination(destination), FTarget(&target), FPassphrase(passphrase), FPipe(ChunksAhead) {
    FCipher.InitFromPassphrase<TSha1>(passphrase);
}

TDownloadSink::~TDownloadSink() {
    FPipe.cancel();
    if (FWriter.joinable())
        FWriter.join();
}

void TDownloadSink::SetNotices(TBegin begin, TProgress progress, TEnd end) {
    FBegin = std::move(begin);
    FProgress = std::move(progress);
    FEnd = std::move(end);
}

void TDownloadSink::begin(const TImapBodySection& section) {
    const qint64 plain = FListedSize >= 0 ? FListedSize : ContainerSizeLimit - 1;
    // Format 1 keeps the plain size, format 2 adds its header and tags; which one comes is not
    // known before the first bytes.
    const qint64 least = FListedSize >= 0 ? EncodedSize(FListedSize) : 0;
    if (section.size < least || section.size > MostWithLineBreaks(ContainerFormat2::ContainerSize(plain)))
        throw EStorageError(
            QStringLiteral("The server announced %1 bytes of data for \"%2\", which cannot hold a stored "
                           "file of %3 bytes; the download was refused before anything was written.")
                .arg(section.size)
                .arg(QDir::toNativeSeparators(FDestination))
                .arg(FListedSize >= 0 ? QString::number(FListedSize) : QStringLiteral("up to %1").arg(plain)),
            TErrorKind::ekFormat);
    FStarted = true;
    if (FBegin)
        FBegin(section.size);
}

// Copies the chunk behind the waiting text without its CR and LF characters, a line at a time.
void TDownloadSink::write(QByteArrayView chunk) {
    char* out = Room(FText, FTextSize, chunk.size());
    const char* p = chunk.data();
    const char* const end = p + chunk.size();
    while (p < end) {
        const char* lineEnd = static_cast<const char*>(std::memchr(p, '\n', end - p));
        if (!lineEnd)
            lineEnd = end;
        while (p < lineEnd) {
            const char* cr = static_cast<const char*>(std::memchr(p, '\r', lineEnd - p));
            const char* runEnd = cr ? cr : lineEnd;
            std::memcpy(out, p, runEnd - p);
            out += runEnd - p;
            p = cr ? cr + 1 : lineEnd;
        }
        p = lineEnd + (lineEnd < end ? 1 : 0);
    }
    FTextSize = out - FText.constData();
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

void TDownloadSink::Damaged() const {
    throw EStorageError(QStringLiteral("The stored data of \"%1\" is damaged (not valid base64).")
                            .arg(QDir::toNativeSeparators(FDestination)),
                        TErrorKind::ekFormat);
}

// RFC 2045 section 6.8: whole groups of four as they come; the rest waits for the next chunk.
// "=" pads only the very last group; a last group cut short is decoded as if padded.
void TDownloadSink::Decode(bool final) {
    if (FTextSize == 0)
        return HandOn(final);
    if (FPadded)
        Damaged();
    qsizetype usable = FTextSize / 4 * 4;
    const char* text = FText.constData();
    if (final && usable < FTextSize) {
        const qsizetype rest = FTextSize - usable;
        if (std::memchr(text + usable, '=', rest))
            Damaged();
        // One character holds no whole byte; the length check after the download judges it.
        if (rest > 1) {
            char* pad = Room(FText, FTextSize, 4 - rest);
            std::memset(pad, '=', 4 - rest);
            text = FText.constData();
            usable = FTextSize + 4 - rest;
        }
    }
    if (usable == 0)
        return HandOn(final);

    qsizetype padding = 0;
    if (const char* equals = static_cast<const char*>(std::memchr(text, '=', usable))) {
        padding = text + usable - equals;
        if (padding > 2 || (padding == 2 && text[usable - 1] != '='))
            Damaged();
        FPadded = true;
    }
    unsigned char* out = reinterpret_cast<unsigned char*>(Room(FPlain, FPlainSize, usable / 4 * 3));
    // EVP_DecodeBlock would skip blanks at either end, so a short result means damage too.
    const int decoded =
        EVP_DecodeBlock(out, reinterpret_cast<const unsigned char*>(text), static_cast<int>(usable));
    if (decoded != usable / 4 * 3)
        Damaged();
    FPlainSize += decoded - padding;
    FDecodedBytes += decoded - padding;
    const qsizetype left = std::max<qsizetype>(0, FTextSize - usable);
    std::memmove(FText.data(), FText.constData() + usable, left);
    FTextSize = left;
    HandOn(final);
}

// The listed size as a container of the format that arrives (the larger format 2 while unknown).
qint64 TDownloadSink::MostContainerBytes() const {
    return FFormat == 1 ? FListedSize : ContainerFormat2::ContainerSize(FListedSize);
}

// The format is known once the tag's length has arrived (or the whole container, when shorter).
// Format 1: whole cipher blocks go to the writing thread as they come; a short last block only at
// the very end, where the chain's residual rule applies. Format 2: everything, the reader keeps
// its chunks together.
void TDownloadSink::DetectFormat(bool final) {
    if (FFormat != 0 || (FPlainSize < ContainerFormat2::TagBytes && !final))
        return;
    FFormat = ContainerFormat2::StartsWithTag(QByteArrayView(FPlain.constData(), FPlainSize)) ? 2 : 1;
    if (FFormat == 2)
        FReader = std::make_unique<TFormat2Reader>(
            FPassphrase, [this](const char* data, qsizetype length) { WritePlain(data, length); });
}

void TDownloadSink::HandOn(bool final) {
    DetectFormat(final);
    if (FListedSize >= 0 && FDecodedBytes > MostContainerBytes())
        throw EStorageError(QStringLiteral("The server sent more data for \"%1\" than the %2 bytes listed; "
                                           "the download was stopped.")
                                .arg(QDir::toNativeSeparators(FDestination))
                                .arg(FListedSize),
                            TErrorKind::ekFormat);
    if (FFormat == 0)
        return;
    const qsizetype usable = final || FFormat == 2 ? FPlainSize : FPlainSize / 8 * 8;
    if (usable == 0)
        return;
    if (!FWriter.joinable())
        FWriter = std::thread([this] { DecryptAndWrite(); });
    if (!FPipe.push(QByteArray(FPlain.constData(), usable)))
        Settle(); // the writing thread failed and says why
    std::memmove(FPlain.data(), FPlain.constData() + usable, FPlainSize - usable);
    FPlainSize -= usable;
}

void TDownloadSink::WritePlain(const char* data, qsizetype length) {
    if (FTarget->write(data, length) != length)
        WriteFailed(errno, length);
    if (FObserver)
        FObserver(data, length);
    FPlainBytes += length;
}

void TDownloadSink::DecryptAndWrite() {
    try {
        while (std::optional<QByteArray> chunk = FPipe.pop()) {
            if (FReader) {
                FReader->Feed(chunk->constData(), chunk->size());
                continue;
            }
            FCipher.DecryptCbc(chunk->constData(), chunk->data(), chunk->size());
            WritePlain(chunk->constData(), chunk->size());
        }
        // The pipe also ends when the download is abandoned; nothing is kept then anyway.
        if (FReader)
            FReader->Finish();
    } catch (const EContainerDamaged& damaged) {
        FWriteError = std::make_exception_ptr(
            EStorageError(QStringLiteral("The stored data of \"%1\" is %2.")
                              .arg(QDir::toNativeSeparators(FDestination), QString::fromUtf8(damaged.what())),
                          TErrorKind::ekFormat));
        FPipe.cancel();
    } catch (...) {
        FWriteError = std::current_exception();
        FPipe.cancel();
    }
}

void TDownloadSink::Settle() {
    FPipe.close();
    if (FWriter.joinable())
        FWriter.join();
    if (FWriteError)
        std::rethrow_exception(FWriteError);
}

void TDownloadSink::Finish() {
    Decode(true);
    Settle();
}

void TDownloadSink::Commit() {
    errno = 0;
    if (FTarget != &FFile || !FFile.commit())
        WriteFailed(errno, 0);
}

// ENOSPC and EDQUOT say more than the file's error text (often "Unknown error"): the disk is full,
// and the rest of the file is what it needs.
void TDownloadSink::WriteFailed(int error, qint64 chunk) const {
    const QString path = QDir::toNativeSeparators(FDestination);
    if (error == ENOSPC || error == EDQUOT) {
        const qint64 needed = FListedSize >= 0 ? std::max(FListedSize - FPlainBytes, chunk) : chunk;
        throw EStorageError(
            QStringLiteral("The disk is full: cannot write \"%1\"; %2%3 more bytes are needed.")
                .arg(path, FListedSize >= 0 ? QString() : QStringLiteral("at least "))
                .arg(needed),
            TErrorKind::ekLocalFile);
    }
    throw EStorageError(QStringLiteral("Cannot write \"%1\": %2").arg(path, FTarget->errorString()),
                        TErrorKind::ekLocalFile);
}
