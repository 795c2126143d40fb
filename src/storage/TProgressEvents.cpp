#include "storage/TProgressEvents.h"

#include "storage/UGMailStorage.h"

std::shared_ptr<TProgressEvents> TProgressEvents::Attach(TGmailStorageImpl& engine) {
    auto events = std::make_shared<TProgressEvents>(engine);
    engine.SetProgressHook([events](const TTransferProgress& progress) { events->Report(progress); });
    return events;
}

void TProgressEvents::Report(const TTransferProgress& progress) {
    switch (progress.Phase) {
    case TTransferPhase::Receiving:
        if (progress.Step == TTransferStep::Begin && FOnDownloadWorkBegin)
            FOnDownloadWorkBegin(this, TWorkMode::wmRead, progress.WireTotal);
        else if (progress.Step == TTransferStep::Advance && FOnDownloadWork)
            FOnDownloadWork(this, FStatusText, progress.WireDone);
        else if (progress.Step == TTransferStep::End && FOnDownloadWorkEnd)
            FOnDownloadWorkEnd(this, TWorkMode::wmRead);
        return;
    case TTransferPhase::Sending:
        FUploadTotal = progress.WireTotal;
        FStatusText = QStringLiteral("Uploading %1 (%2 of %3)")
                          .arg(progress.Name)
                          .arg(progress.FileIndex + 1)
                          .arg(progress.FileCount);
        if (progress.Step == TTransferStep::Begin && FOnUploadBegin)
            FOnUploadBegin(&FEngine, progress.WireTotal);
        else if (progress.Step == TTransferStep::Advance && FOnUploadWork)
            FOnUploadWork(this, FStatusText, progress.WireDone);
        return;
    case TTransferPhase::Filing:
        break;
    }
    if (progress.Step == TTransferStep::Finished) {
        FUploadTotal = 0;
        if (FOnUploadEnd)
            FOnUploadEnd(&FEngine);
        return;
    }
    FStatusText = FilingStatus;
    const int step = progress.Step == TTransferStep::Begin ? FilingBeginStep
                     : progress.Step == TTransferStep::End ? FilingEndStep
                                                             : FilingFileStep;
    if (FOnUploadWork)
        FOnUploadWork(&FEngine, FStatusText, FUploadTotal + step);
}
