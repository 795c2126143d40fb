/*
 * Turns the engine's progress reports into upload and download callbacks, skipping those that are
 * not set. Attach connects an object to the engine; from then on each report goes through Report,
 * which chooses by phase and then by step. The sending phase leaves its total behind for the
 * filing phase, which continues the count from there.
 */
#include "storage/TProgressEvents.h"

#include "storage/UGMailStorage.h"

#include <QCoreApplication>

std::shared_ptr<TProgressEvents> TProgressEvents::Attach(TGmailStorageImpl& engine) {
    auto events = std::make_shared<TProgressEvents>(engine);
    // The hook shares ownership, so the object lives as long as a copy of the hook does, even when
    // the caller drops the returned pointer.
    engine.SetProgressHook([events](const TTransferProgress& progress) { events->Report(progress); });
    return events;
}

void TProgressEvents::Report(const TTransferProgress& progress) {
    switch (progress.Phase) {
    case TTransferPhase::tpReceiving:
        if (progress.Step == TTransferStep::tsBegin && FOnDownloadWorkBegin)
            FOnDownloadWorkBegin(this, TWorkMode::wmRead, progress.WireTotal);
        else if (progress.Step == TTransferStep::tsAdvance && FOnDownloadWork)
            FOnDownloadWork(this, FStatusText, progress.WireDone);
        else if (progress.Step == TTransferStep::tsEnd && FOnDownloadWorkEnd)
            FOnDownloadWorkEnd(this, TWorkMode::wmRead);
        return;
    case TTransferPhase::tpSending:
        // Stored at each sending step, before any callback runs, because filing positions are
        // counted from it.
        FUploadTotal = progress.WireTotal;
        // FileIndex counts from 0: index 0 of 3 files reads "1 of 3".
        FStatusText = QCoreApplication::translate("Stowbox", "Uploading %1 (%2 of %3)")
                          .arg(progress.Name)
                          .arg(progress.FileIndex + 1)
                          .arg(progress.FileCount);
        if (progress.Step == TTransferStep::tsBegin && FOnUploadBegin)
            FOnUploadBegin(&FEngine, progress.WireTotal);
        else if (progress.Step == TTransferStep::tsAdvance && FOnUploadWork)
            FOnUploadWork(this, FStatusText, progress.WireDone);
        return;
    case TTransferPhase::tpFiling:
        break;
    }
    // Only the filing phase gets here, the others having returned. Clearing the total keeps it out
    // of the next upload's count.
    if (progress.Step == TTransferStep::tsFinished) {
        FUploadTotal = 0;
        if (FOnUploadEnd)
            FOnUploadEnd(&FEngine);
        return;
    }
    FStatusText = FilingStatus;
    // Steps other than begin and end count as a file step. Added to the total, they put the
    // reported position past the bytes sent: after 5000 bytes, filing begins at 5000 +
    // FilingBeginStep.
    const int step = progress.Step == TTransferStep::tsBegin ? FilingBeginStep
                     : progress.Step == TTransferStep::tsEnd ? FilingEndStep
                                                             : FilingFileStep;
    if (FOnUploadWork)
        FOnUploadWork(&FEngine, FStatusText, FUploadTotal + step);
}
