#include "storage/TDownloadSink.h"

#include "crypto/CipherErrors.h"
#include "crypto/TSha1.h"
#include "storage/EStorageError.h"

#include <QDir>

#include <openssl/evp.h>

#include <cstring>

namespace {

// Decoded chunks (up to some 48 KiB each) that may wait for the writing thread.
constexpr qsizetype ChunksAhead = 4;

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
    const qsizetype left = std::max<qsizetype>(0, FTextSize - usable);
    std::memmove(FText.data(), FText.constData() + usable, left);
    FTextSize = left;
    HandOn(final);
}

// The format is known once the tag's length has arrived (or the whole container, when shorter).
// Format 1: whole cipher blocks go to the writing thread as they come; a short last block only at
// the very end, where the chain's residual rule applies. Format 2: everything, the reader keeps
// its chunks together.
void TDownloadSink::HandOn(bool final) {
    if (FFormat == 0) {
        if (FPlainSize < ContainerFormat2::TagBytes && !final)
            return;
        FFormat = ContainerFormat2::StartsWithTag(QByteArrayView(FPlain.constData(), FPlainSize)) ? 2 : 1;
        if (FFormat == 2)
            FReader = std::make_unique<TFormat2Reader>(
                FPassphrase, [this](const char* data, qsizetype length) { WritePlain(data, length); });
    }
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
    if (FFile.write(data, length) != length)
        throw EStorageError(QStringLiteral("Cannot write \"%1\": %2")
                                .arg(QDir::toNativeSeparators(FDestination), FFile.errorString()),
                            TErrorKind::ekLocalFile);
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
    if (!FFile.commit())
        throw EStorageError(QStringLiteral("Cannot write \"%1\": %2")
                                .arg(QDir::toNativeSeparators(FDestination), FFile.errorString()),
                            TErrorKind::ekLocalFile);
}
