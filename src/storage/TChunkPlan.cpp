#include "storage/TChunkPlan.h"

#include "storage/EStorageError.h"

#include <QCoreApplication>

namespace {

// The most plain bytes (at most most) whose chunk messages, middle and last, stay within limit.
qint64 LargestChunk(qint64 most, qint64 limit, int count, const TChunkPlan::TMessageSize& messageSize) {
    const auto fits = [&](qint64 bytes) {
        return limit <= 0 ||
               (messageSize(bytes, 1, count) <= limit && messageSize(bytes, count, count) <= limit);
    };
    if (!fits(0))
        return 0;
    qint64 low = 0, high = most; // fits(low) holds
    while (low < high) {
        const qint64 middle = low + (high - low + 1) / 2;
        if (fits(middle))
            low = middle;
        else
            high = middle - 1;
    }
    return low;
}

} // namespace

qint64 TChunkPlan::Length(int index) const {
    if (FCount == 0)
        return FFileSize;
    return index < FCount ? FChunkBytes : FFileSize - Offset(index);
}

TChunkPlan TChunkPlan::Make(qint64 fileSize, qint64 limit, qint64 containerLimit,
                            const TMessageSize& messageSize) {
    TChunkPlan plan;
    plan.FFileSize = fileSize;
    if (fileSize < containerLimit && (limit <= 0 || messageSize(fileSize, 0, 0) <= limit))
        return plan;
    // The count's digits are in the chunk's name and field, so the room per chunk depends on the
    // count it gives; a few rounds settle it.
    int count = 2;
    for (int round = 0; round < 8; ++round) {
        const qint64 bytes = LargestChunk(std::min(fileSize, containerLimit - 1), limit, count, messageSize);
        if (bytes <= 0)
            throw EStorageError(
                QCoreApplication::translate("Stowbox",
                                            "The message size limit of %1 bytes leaves no room for a file's "
                                            "data; raise MaxMessageSize or set it to 0.")
                    .arg(limit),
                TErrorKind::ekUsage);
        const qint64 needed = std::max<qint64>(2, (fileSize + bytes - 1) / bytes);
        if (needed > 999999)
            throw EStorageError(QCoreApplication::translate(
                                    "Stowbox",
                                    "A file of %1 bytes would need %2 messages under the message size "
                                    "limit of %3 bytes; raise MaxMessageSize.")
                                    .arg(fileSize)
                                    .arg(needed)
                                    .arg(limit),
                                TErrorKind::ekUsage);
        if (needed <= count) {
            // Fewer chunks than assumed only shortens names: the room found still holds.
            plan.FCount = int(needed);
            plan.FChunkBytes = bytes;
            return plan;
        }
        count = int(needed);
    }
    throw EStorageError(
        QCoreApplication::translate("Stowbox",
                                    "No way to split a file of %1 bytes into messages of %2 bytes was found.")
            .arg(fileSize)
            .arg(limit),
        TErrorKind::ekInternal);
}
