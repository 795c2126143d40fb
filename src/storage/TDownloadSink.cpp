#include "storage/TDownloadSink.h"

#include "crypto/CipherErrors.h"
#include "crypto/Container.h"
#include "crypto/TSha1.h"
#include "storage/EStorageError.h"
#include "storage/imap/TImapFramer.h"

#include <QCoreApplication>
#include <QDir>

#include <cerrno>
#include <cstring>

namespace {

// Decoded bytes handed to the writing thread at a time, and how many such chunks may wait for it:
// enough that neither thread stalls the other while the network or the disk hesitates.
constexpr qsizetype ChunkBytes = 256 * 1024;
constexpr qsizetype ChunksAhead = 16;

// The base64 form of size bytes, and the most it may take with line breaks: a CRLF after every
// group of four, far more than any writer uses.
qint64 EncodedSize(qint64 size) {
    return 4 * ((size + 2) / 3);
}
qint64 MostWithLineBreaks(qint64 size) {
    const qint64 encoded = EncodedSize(size);
    return encoded + 2 * (encoded / 4 + 1);
}

} // namespace

TDownloadSink::TDownloadSink(const QString& destination, const TContainerReading& reading)
    : FDestination(destination), FFile(destination), FReading(reading), FPipe(ChunksAhead),
      FSpare(ChunksAhead + 2) {
    // Whole decrypted chunks go to the file at once; a second buffer would only copy them.
    if (!FFile.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw EStorageError(QCoreApplication::translate("Stowbox", "Cannot write \"%1\": %2")
                                .arg(QDir::toNativeSeparators(destination), FFile.errorString()),
                            TErrorKind::ekLocalFile);
    FCipher.InitFromPassphrase<TSha1>(reading.Passphrase);
}

TDownloadSink::TDownloadSink(QFileDevice& target, const QString& destination,
                             const TContainerReading& reading)
    : FDestination(destination), FTarget(&target), FReading(reading), FPipe(ChunksAhead),
      FSpare(ChunksAhead + 2) {
    FCipher.InitFromPassphrase<TSha1>(reading.Passphrase);
}

TDownloadSink::~TDownloadSink() {
    FPipe.cancel();
    if (FWriter.joinable())
        FWriter.join();
    SignalWritten();
}

void TDownloadSink::SignalWritten() {
    std::call_once(FWrittenOnce, [this] { FWrittenSignal.set_value(); });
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
    const qint64 most =
        FListedSize < 0 && FListedOctets >= 0 ? FListedOctets : MostWithLineBreaks(ContainerSize(2, plain));
    if (section.size < least || section.size > most) {
        // One whole sentence per case, so that each translates as a whole.
        const char* text =
            FListedSize >= 0
                ? QT_TRANSLATE_NOOP("Stowbox",
                                    "The server announced %1 bytes of data for \"%2\", which cannot "
                                    "hold a stored file of %3 bytes; the download was refused before "
                                    "anything was written.")
            : FListedOctets >= 0
                ? QT_TRANSLATE_NOOP("Stowbox",
                                    "The server announced %1 bytes of data for \"%2\", which cannot "
                                    "hold a stored file of %3 encoded bytes as its part was listed with "
                                    "bytes; the download was refused before anything was written.")
                : QT_TRANSLATE_NOOP("Stowbox",
                                    "The server announced %1 bytes of data for \"%2\", which cannot "
                                    "hold a stored file of up to %3 bytes; the download was refused "
                                    "before anything was written.");
        throw EStorageError(QCoreApplication::translate("Stowbox", text)
                                .arg(section.size)
                                .arg(QDir::toNativeSeparators(FDestination))
                                .arg(FListedSize >= 0     ? FListedSize
                                     : FListedOctets >= 0 ? FListedOctets
                                                          : plain),
                            TErrorKind::ekFormat);
    }
    FStarted = true;
    if (FBegin)
        FBegin(section.size);
}

void TDownloadSink::write(QByteArrayView chunk) {
    Decode(chunk, false);
    HandOn(false);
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
    throw EStorageError(
        QCoreApplication::translate("Stowbox", "The stored data of \"%1\" is damaged (not valid base64).")
            .arg(QDir::toNativeSeparators(FDestination)),
        TErrorKind::ekFormat);
}

// RFC 2045 section 6.8, straight into the chunk being filled; final: the end of the text.
void TDownloadSink::Decode(QByteArrayView text, bool final) {
    const qsizetype most = FChunkSize + TBase64StreamDecoder::MostBytes(text.size());
    if (FChunk.size() < most)
        FChunk.resize(std::max(most, ChunkBytes + TImapFramer::ChunkSize));
    const qsizetype decoded = final ? FDecoder.finish(FChunk.data() + FChunkSize)
                                    : FDecoder.decode(text, FChunk.data() + FChunkSize);
    if (decoded < 0)
        Damaged();
    FChunkSize += decoded;
    FDecodedBytes += decoded;
}

// The listed size as a container of the format that arrives (the larger format 2 while unknown).
qint64 TDownloadSink::MostContainerBytes() const {
    return ContainerSize(FFormat == 1 ? 1 : 2, FListedSize);
}

// The format is known once the tag's length has arrived (or the whole container, when shorter).
// Format 1: whole cipher blocks go to the writing thread as they come; a short last block only at
// the very end, where the chain's residual rule applies. Format 2: everything, the reader keeps
// its chunks together.
void TDownloadSink::DetectFormat(bool final) {
    if (FFormat != 0 || (FChunkSize < ContainerFormat2::TagBytes && !final))
        return;
    FFormat = ContainerFormat2::StartsWithTag(QByteArrayView(FChunk.constData(), FChunkSize)) ? 2 : 1;
    if (FFormat == 1 && FReading.OnlyFormat2)
        throw EFormat1Refused(FReading.Binding.Name.isEmpty() ? QDir::toNativeSeparators(FDestination)
                                                              : FReading.Binding.Name);
    if (FFormat == 2)
        FReader = std::make_unique<TFormat2Reader>(
            FReading.Passphrase, FReading.Binding,
            [this](const char* data, qsizetype length) { WritePlain(data, length); });
}

void TDownloadSink::HandOn(bool final) {
    DetectFormat(final);
    if (FListedSize >= 0 && FDecodedBytes > MostContainerBytes())
        throw EStorageError(QCoreApplication::translate(
                                "Stowbox", "The server sent more data for \"%1\" than the %2 bytes listed; "
                                           "the download was stopped.")
                                .arg(QDir::toNativeSeparators(FDestination))
                                .arg(FListedSize),
                            TErrorKind::ekFormat);
    if (FFormat == 0 || (!final && FChunkSize < ChunkBytes))
        return;
    const qsizetype usable = final || FFormat == 2 ? FChunkSize : FChunkSize / 8 * 8;
    if (usable == 0)
        return;
    if (!FWriter.joinable())
        FWriter = std::thread([this] { DecryptAndWrite(); });
    QByteArray next = FSpare.take();
    next.resize(std::max(next.capacity(), ChunkBytes + TImapFramer::ChunkSize));
    std::memcpy(next.data(), FChunk.constData() + usable, FChunkSize - usable);
    FChunkSize -= usable;
    FChunk.resize(usable);
    if (!FPipe.push(std::exchange(FChunk, std::move(next))))
        Settle(); // the writing thread failed and says why
}

void TDownloadSink::WritePlain(const char* data, qsizetype length) {
    if (FTarget->write(data, length) != length)
        WriteFailed(errno, length);
    if (FObserver)
        FObserver(data, length);
    FPlainBytes += length;
}

void TDownloadSink::DecryptAndWrite() {
    struct TWritten {
        TDownloadSink& Sink;
        ~TWritten() { Sink.SignalWritten(); }
    } written{*this};
    if (FAfter.valid())
        FAfter.wait();
    try {
        while (std::optional<QByteArray> chunk = FPipe.pop()) {
            if (FReader) {
                FReader->Feed(chunk->constData(), chunk->size());
                FSpare.give(*std::move(chunk));
                continue;
            }
            FCipher.DecryptCbc(chunk->constData(), chunk->data(), chunk->size());
            WritePlain(chunk->constData(), chunk->size());
            FSpare.give(*std::move(chunk));
        }
        // The pipe also ends when the download is abandoned; nothing is kept then anyway.
        if (FReader)
            FReader->Finish();
    } catch (const EContainerDamaged& damaged) {
        FWriteError = std::make_exception_ptr(
            EStorageError(QCoreApplication::translate("Stowbox", "The stored data of \"%1\" is %2.")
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

void TDownloadSink::Close() {
    if (FClosed)
        return;
    Decode({}, true);
    HandOn(true);
    FClosed = true;
    FPipe.close();
    if (!FWriter.joinable())
        SignalWritten();
}

void TDownloadSink::Finish() {
    Close();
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
        const qint64 needed =
            (FListedSize >= 0 ? std::max(FListedSize - FPlainBytes, chunk) : chunk) + FBytesAfter;
        throw EStorageError(
            (FListedSize >= 0
                 ? QCoreApplication::translate(
                       "Stowbox", "The disk is full: cannot write \"%1\"; %2 more bytes are needed.")
                 : QCoreApplication::translate(
                       "Stowbox",
                       "The disk is full: cannot write \"%1\"; at least %2 more bytes are needed."))
                .arg(path)
                .arg(needed),
            TErrorKind::ekLocalFile);
    }
    throw EStorageError(
        QCoreApplication::translate("Stowbox", "Cannot write \"%1\": %2").arg(path, FTarget->errorString()),
        TErrorKind::ekLocalFile);
}
