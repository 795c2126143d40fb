#include "storage/StoredMessageStream.h"

#include "crypto/ContainerFormat2.h"
#include "crypto/TBlowfish.h"
#include "crypto/TFormat2Writer.h"
#include "storage/EStorageError.h"
#include "storage/mime/TStoredMessageComposer.h"
#include "storage/net/TChunkPipeDevice.h"

#include <QCoreApplication>

#include <stdexcept>
#include <thread>

namespace {

// Bytes read and encrypted at a time, a multiple of the cipher block; and how many such chunks
// may wait for the sending side.
constexpr qsizetype CipherChunkBytes = 64 * 1024;
constexpr qsizetype EncryptedChunksAhead = 4;

struct TStopped {};

// Hands chunks to the sending side; stops the producer when that side gave up.
void Push(TChunkPipe& pipe, QByteArray chunk) {
    if (!pipe.push(std::move(chunk)))
        throw TStopped();
}

// Reads up to size bytes, fewer only at the end of the file.
qsizetype ReadUpTo(QFile& file, char* data, qsizetype size) {
    qsizetype got = 0;
    while (got < size) {
        const qint64 n = file.read(data + got, size - got);
        if (n < 0)
            throw std::runtime_error(file.errorString().toStdString());
        if (n == 0)
            break;
        got += n;
    }
    return got;
}

} // namespace

qsizetype TPieceReader::Read(char* data, qsizetype size) {
    if (Left >= 0)
        size = qsizetype(std::min<qint64>(size, Left));
    const qsizetype got = ReadUpTo(File, data, size);
    if (Left >= 0)
        Left -= got;
    if (Whole)
        Whole->Add(QByteArrayView(data, got));
    if (!Expected.isEmpty())
        Own.Add(QByteArrayView(data, got));
    return got;
}

void TPieceReader::Check(const QString& name) {
    if (!Expected.isEmpty() && Own.Result() != Expected)
        throw std::runtime_error(QCoreApplication::translate("Stowbox", "\"%1\" changed while being stored")
                                     .arg(name)
                                     .toStdString());
}

QByteArray HashRange(QFile& file, qint64 offset, qint64 length, TSha256& whole, const QString& name) {
    if (!file.seek(offset))
        throw EStorageError(
            QCoreApplication::translate("Stowbox", "Cannot read \"%1\": %2").arg(name, file.errorString()),
            TErrorKind::ekLocalFile);
    TSha256 own;
    QByteArray block(CipherChunkBytes * 16, Qt::Uninitialized);
    for (qint64 left = length; left > 0;) {
        const qsizetype got = ReadUpTo(file, block.data(), qsizetype(std::min<qint64>(block.size(), left)));
        if (got == 0)
            throw EStorageError(QCoreApplication::translate(
                                    "Stowbox", "\"%1\" became shorter while being stored; upload it again.")
                                    .arg(name),
                                TErrorKind::ekLocalFile);
        own.Add(QByteArrayView(block.constData(), got));
        whole.Add(QByteArrayView(block.constData(), got));
        left -= got;
    }
    return own.Result();
}

void ProduceFormat1(TPieceReader& file, qint64 size, TBlowfish& cipher, TChunkPipe& pipe) {
    // One byte past the size shows a file that grew; the composer reports it.
    for (qint64 left = size + 1; left > 0;) {
        QByteArray chunk(qMin<qint64>(CipherChunkBytes, left), Qt::Uninitialized);
        const qsizetype got = file.Read(chunk.data(), chunk.size());
        const bool atEnd = got < chunk.size();
        chunk.truncate(got);
        // Whole blocks carry the chain on; a short block can only be the file's last.
        cipher.EncryptCbc(chunk.data(), chunk.data(), got);
        if (got > 0)
            Push(pipe, std::move(chunk));
        if (atEnd)
            break;
        left -= got;
    }
}

// A file that grew or shrank gives a container of another length, which the composer reports.
void ProduceFormat2(TPieceReader& file, TFormat2Writer& writer, TChunkPipe& pipe) {
    Push(pipe, writer.Header());
    QByteArray plain(ContainerFormat2::ChunkBytes, Qt::Uninitialized);
    while (!writer.Finished()) {
        const qsizetype got = file.Read(plain.data(), plain.size());
        QByteArray sealed(got + ContainerFormat2::ChunkOverhead, Qt::Uninitialized);
        writer.Seal(plain.constData(), got, sealed.data());
        Push(pipe, std::move(sealed));
    }
}

void SendMessageText(const TStoredMessageComposer& composer, const std::function<void(TChunkPipe&)>& produce,
                     QIODevice& sink) {
    TChunkPipe pipe(EncryptedChunksAhead);
    std::thread producer([&] {
        try {
            produce(pipe);
            pipe.close();
        } catch (const TStopped&) {
            // The sending side gave up and reports why.
        } catch (...) {
            pipe.fail(std::current_exception());
        }
    });
    try {
        TChunkPipeDevice encrypted(pipe);
        composer.write(
            encrypted, [](char*, qsizetype) { /* encrypted by the producer */ }, sink);
    } catch (...) {
        pipe.cancel();
        producer.join();
        throw;
    }
    pipe.cancel();
    producer.join();
}
