/*
 * Turns the messages of an upload into progress reports per file. Start sets which part of the
 * file the current message carries, Sent maps its wire bytes onto the file's plain bytes, and
 * EndFile closes the file. One progress record is carried from call to call, so Start must come
 * before the Sent calls of its message.
 */
#include "storage/TUploadMeter.h"

#include "crypto/Container.h"
#include "storage/TStorageSession.h"
#include "storage/TUploadDelivery.h"
#include "storage/mime/TStoredMessageComposer.h"

namespace {

// The base64 characters of a container, without line breaks.
qint64 EncodedBytes(qint64 containerBytes) {
    // Rounds up to whole groups of three bytes: 100 bytes make 34 groups, so 136 characters.
    return 4 * ((containerBytes + 2) / 3);
}

} // namespace

TUploadMeter::TUploadMeter(TStorageSession& session, int fileCount, QString cancelled)
    : FSession(session), FCancelled(std::move(cancelled)) {
    FProgress.Phase = TTransferPhase::tpSending;
    FProgress.FileCount = fileCount;
}

void TUploadMeter::Start(const TOutgoingMessage& message, const TStoredMessageComposer& composer) {
    if (message.Index == 1) {
        // Must run before the fields below change, as the End report still needs the previous
        // file's name and index.
        if (FOpen)
            EndFile();
        const TFileMessages& file = *message.Messages;
        FProgress.Step = TTransferStep::tsBegin;
        FProgress.FileIndex = message.File;
        FProgress.Name = message.Name;
        FProgress.BytesDone = 0;
        FProgress.BytesTotal = file.FileSize();
        FProgress.WireDone = 0;
        // Begin tells the whole file's encoded bytes; each message then counts its own.
        FProgress.WireTotal =
            EncodedBytes(ContainerSize(FSession.Options().ContainerFormat, file.FileSize()));
        FSession.Report(FProgress);
        FOpen = true;
    }
    FPieceOffset = message.Messages->Offset(message.Index);
    FPieceLength = message.Messages->Length(message.Index);
    FProgress.WireDone = 0;
    FProgress.WireTotal = EncodedBytes(composer.containerSize());
}

// bytes is the message's running total, not an increment. With a piece of 300 bytes at offset 1000
// and 200 of 400 wire bytes gone, BytesDone is 1000 + 150 = 1150. The cancel check follows the
// report, so a cancel requested inside the hook takes effect in this same call.
void TUploadMeter::Sent(qint64 bytes) {
    FProgress.Step = TTransferStep::tsAdvance;
    FProgress.WireDone = bytes;
    FProgress.BytesDone =
        std::min(FProgress.BytesTotal, FPieceOffset + PlainShare(FPieceLength, bytes, FProgress.WireTotal));
    FSession.Report(FProgress);
    FSession.ThrowIfCancelled(FCancelled.arg(FProgress.Name));
}

void TUploadMeter::EndFile() {
    FProgress.Step = TTransferStep::tsEnd;
    FProgress.BytesDone = FProgress.BytesTotal;
    FSession.Report(FProgress);
    FOpen = false;
}

// Uses a record of its own, leaving the counts of a file still being sent untouched.
void TUploadMeter::Filing(TTransferStep step, int index, int count, const QString& name) {
    TTransferProgress filing;
    filing.Phase = TTransferPhase::tpFiling;
    filing.Step = step;
    filing.FileIndex = index;
    filing.FileCount = count;
    filing.Name = name;
    FSession.Report(filing);
}

void TUploadMeter::Finished() {
    TTransferProgress end;
    end.Phase = TTransferPhase::tpFiling;
    end.Step = TTransferStep::tsFinished;
    end.FileCount = FProgress.FileCount;
    FSession.Report(end);
}
