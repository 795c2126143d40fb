/*
 * Splits one local file into the messages that store it and writes their text. The constructor
 * plans the split by measuring composed messages; after that, Compose() builds the headers for one
 * index and Write() streams that index's encrypted content behind them. The chunks of a set share
 * an id and a running digest of the whole file, FWhole, so they must be composed and written in
 * index order, the last one composed after all the others are written.
 */
#include "storage/TFileMessages.h"

#include "crypto/Container.h"
#include "crypto/ContainerFormat2.h"
#include "crypto/TBlowfish.h"
#include "crypto/TFormat2Writer.h"
#include "crypto/TSha1.h"
#include "storage/EStorageError.h"
#include "storage/StoredMessageStream.h"
#include "storage/mime/TChunkHeader.h"

#include <QCoreApplication>
#include <QRandomGenerator>

#include <memory>

namespace {

// Stands in for the set's id and the whole file's digest while sizing: the field's length does
// not depend on their values.
const QByteArray SizingId(TChunkHeader::IdBytes, '\0');
const QByteArray SizingDigest(32, '\0');

} // namespace

TFileMessages::TFileMessages(QFile& file, const QString& name, const QString& user,
                             const TStorageOptions& options, qint64 limit, const TBoundaryMaker& newBoundary)
    : FFile(file), FSize(file.size()), FName(name), FUser(user), FOptions(options), FLimit(limit),
      FNewBoundary(newBoundary), FDate(QDateTime::currentDateTime()), FSizingBoundary(newBoundary()) {
    // The plan measures composed messages through this callback, which reads FSize, FDate and
    // FSizingBoundary, so those must be set before it runs.
    FPlan = TChunkPlan::Make(FSize, limit, ContainerSizeLimit, [&](qint64 bytes, int index, int chunks) {
        return ComposerFor(bytes, index, chunks, FSizingBoundary, SizingId, SizingDigest).messageSize();
    });
    if (FPlan.Chunked()) {
        FId = QByteArray(TChunkHeader::IdBytes, Qt::Uninitialized);
        QRandomGenerator::system()->generate(FId.begin(), FId.end());
    }
}

TStoredMessageComposer TFileMessages::ComposerFor(qint64 bytes, int index, int chunks,
                                                  const QByteArray& boundary, const QByteArray& id,
                                                  const QByteArray& digest) const {
    TStoredMessageComposer composer(
        FUser, chunks == 0 ? FName : TChunkHeader::ChunkName(FName, index, chunks), bytes, FDate, boundary);
    composer.setContainerSize(ContainerSize(FOptions.ContainerFormat, bytes));
    if (chunks > 0) {
        TChunkHeader header;
        header.Id = id;
        header.Index = index;
        header.Count = chunks;
        header.WholeSize = FSize;
        // Earlier chunks are sent before the whole file has been hashed, so the digest can travel
        // only in the last one.
        if (index == chunks)
            header.Sha256 = digest;
        composer.setChunkHeader(header);
    }
    return composer;
}

// Reads nothing from the file; the result matches what Compose() builds only while the boundaries
// newBoundary gives are equally long.
qint64 TFileMessages::MessageSize(int index) const {
    return ComposerFor(Length(index), index, FPlan.Count(), FSizingBoundary, SizingId, SizingDigest)
        .messageSize();
}

TStoredMessageComposer TFileMessages::Compose(int index) {
    const bool chunked = FPlan.Chunked();
    // Write() has fed the earlier chunks to FWhole; hashing the last range here completes the
    // digest before the header that carries it is composed. Composing the last chunk twice would
    // add its range twice.
    if (chunked && index == FPlan.Count())
        FLastDigest = HashRange(FFile, Offset(index), Length(index), FWhole, FName);
    TStoredMessageComposer composer =
        ComposerFor(Length(index), index, FPlan.Count(), chunked ? FNewBoundary() : FSizingBoundary, FId,
                    chunked && index == FPlan.Count() ? FWhole.Result() : QByteArray());
    // A limit of 0 or less means none. The plan was measured with sizing values, so the message
    // with its real id, digest and boundary is checked again.
    if (FLimit > 0 && composer.messageSize() > FLimit)
        throw EStorageError(
            QCoreApplication::translate("Stowbox",
                                        "The message for \"%1\" would have %2 bytes, more than the limit of "
                                        "%3; nothing was sent.")
                .arg(FName)
                .arg(composer.messageSize())
                .arg(FLimit),
            TErrorKind::ekInternal);
    return composer;
}

void TFileMessages::Write(const TStoredMessageComposer& composer, int index, QIODevice& sink) {
    // Hashing in Compose() moves the file position, so each write sets it anew.
    if (!FFile.seek(Offset(index)))
        throw EStorageError(
            QCoreApplication::translate("Stowbox", "Cannot read \"%1\": %2").arg(FName, FFile.errorString()),
            TErrorKind::ekLocalFile);
    const bool chunked = FPlan.Chunked();
    // Compared with Messages() because Count() is 0 for a file in one message.
    const bool last = index == FPlan.Messages();
    const qint64 length = Length(index);
    // The last chunk leaves FWhole alone, since Compose() has already added it, and passes on the
    // digest taken then.
    TPieceReader reader{FFile,
                        last ? -1 : length,
                        chunked && !last ? &FWhole : nullptr,
                        {},
                        chunked && last ? FLastDigest : QByteArray()};
    // The lambdas below hold the reader, cipher and sealer by reference, so all three are declared
    // out here to live until SendMessageText() returns.
    std::function<void(TChunkPipe&)> produce;
    TBlowfish cipher;
    std::unique_ptr<TFormat2Writer> sealer;
    if (FOptions.ContainerFormat == 2) {
        // The key comes from the run's keys after the first file: one derivation per account.
        TContainerBinding binding{FName};
        // A chunk is bound to its set's id, its index and the count as well as the name, so a
        // reader needs the same four values.
        if (chunked)
            binding = {FName, FId, index, FPlan.Count()};
        sealer = std::make_unique<TFormat2Writer>(
            TFormat2Keying{FOptions.ContainerPassphrase, FOptions.ContainerSalt, FOptions.KeyDerivation},
            binding);
        produce = [&](TChunkPipe& pipe) {
            ProduceFormat2(reader, *sealer, pipe);
            reader.Check(FName);
        };
    } else {
        cipher.InitFromPassphrase<TSha1>(FOptions.ContainerPassphrase);
        produce = [&](TChunkPipe& pipe) {
            ProduceFormat1(reader, length, cipher, pipe);
            reader.Check(FName);
        };
    }
    SendMessageText(composer, produce, sink);
}
