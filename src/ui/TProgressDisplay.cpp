/*
 * Turns the engine's transfer reports into one progress dialog. Show chooses the handler by phase
 * and step: a download opens a new dialog for each file that begins, while an upload goes on with
 * a dialog that is still open. The guarded pointer is empty when no dialog is open, which is why
 * the handlers test it before use. A click on Cancel goes the other way, through FCancel.
 */
#include "ui/TProgressDisplay.h"

#include "storage/TProgressEvents.h"
#include "storage/UGMailStorage.h"
#include "ui/TransferDetail.h"
#include "ui/UfrmProgress.h"

#include <QCoreApplication>
#include <QProgressBar>

TProgressDisplay::TProgressDisplay(QWidget* owner) : FOwner(owner) {}

TProgressDisplay::~TProgressDisplay() {
    Release();
}

// Both callbacks keep references, so the engine must outlive the canceller's use, and this object
// must outlive the reports.
void TProgressDisplay::Bind(TGmailStorageImpl& engine) {
    FCancel = [&engine] { engine.RequestCancel(); };
    engine.SetProgressHook([this](const TTransferProgress& report) { Show(report); });
}

void TProgressDisplay::Show(const TTransferProgress& report) {
    // FileIndex counts from zero: index 1 of 3 files gives " (2 of 3)", and a single file gets no
    // place at all.
    const QString place = report.FileCount > 1
                              ? QCoreApplication::translate("TProgressDisplay", " (%1 of %2)")
                                    .arg(report.FileIndex + 1)
                                    .arg(report.FileCount)
                              : QString();
    switch (report.Phase) {
    case TTransferPhase::tpReceiving:
        if (report.Step == TTransferStep::tsBegin) {
            ProgressDownloadBegin(report.BytesTotal);
            FProgressDialog->SetStatus(
                QCoreApplication::translate("TProgressDisplay", "Downloading %1%2").arg(report.Name, place));
            FFileClock.start();
        } else if (report.Step == TTransferStep::tsAdvance) {
            ProgressDownload(report.BytesDone);
        } else {
            ProgressDownloadEnd();
            // The dialog is gone now, so there is no detail line left to update.
            return;
        }
        break;
    case TTransferPhase::tpSending:
        if (report.Step == TTransferStep::tsFinished) {
            ProgressUploadEnd();
            return;
        }
        if (report.Step == TTransferStep::tsBegin) {
            ProgressUploadBegin(report.BytesTotal);
            FFileClock.start();
        }
        ProgressUpload(
            QCoreApplication::translate("TProgressDisplay", "Uploading %1%2").arg(report.Name, place),
            report.BytesDone);
        break;
    case TTransferPhase::tpFiling:
        if (report.Step == TTransferStep::tsFinished) {
            ProgressUploadEnd();
            return;
        }
        if (FProgressDialog)
            FProgressDialog->SetDetail(QString());
        // Filing has no byte count of its own, so the bar is set to its maximum. The return then
        // skips the detail line below, which would bring the last file's figures back.
        ProgressUpload(QCoreApplication::translate("Stowbox", FilingStatusText),
                       FProgressDialog ? FProgressDialog->Maximum() : 0);
        return;
    }
    if (FProgressDialog)
        FProgressDialog->SetDetail(TransferDetail(report.BytesDone, report.BytesTotal,
                                                  FFileClock.isValid() ? FFileClock.elapsed() : 0,
                                                  report.FileIndex, report.FileCount));
}

TfrmProgress* TProgressDisplay::NewDialog(const QString& status) {
    // A dialog some earlier transfer left behind goes first: at most one is referred to.
    Release();
    FProgressDialog = new TfrmProgress(FOwner);
    FProgressDialog->SetStatus(status);
    // FCancel is read at the click, so a canceller set after the dialog opened still works.
    QObject::connect(FProgressDialog, &TfrmProgress::CancelRequested, FProgressDialog, [this] {
        if (FCancel)
            FCancel();
    });
    return FProgressDialog;
}

void TProgressDisplay::ShowInFront() {
    FProgressDialog->show();
    FProgressDialog->raise();
}

// Deleting an empty pointer does nothing, so this may be called at any time, also after the owner
// has destroyed the dialog.
void TProgressDisplay::Release() {
    delete FProgressDialog.data();
    FProgressDialog = nullptr;
}

void TProgressDisplay::ProgressDownloadBegin(qint64 expected) {
    NewDialog(QCoreApplication::translate("TProgressDisplay", "Downloading..."))->SetMaximum(expected);
    ShowInFront();
}

void TProgressDisplay::ProgressDownload(qint64 count) {
    if (!FProgressDialog)
        return;
    FProgressDialog->SetPosition(count);
}

void TProgressDisplay::ProgressDownloadEnd() {
    Release();
}

void TProgressDisplay::ProgressUploadBegin(qint64 total) {
    if (!FProgressDialog)
        NewDialog(QCoreApplication::translate("TProgressDisplay", "Uploading..."));
    // The position goes back first, so the previous file's count is never measured against the new
    // file's size.
    FProgressDialog->SetPosition(0);
    FProgressDialog->SetMaximum(total);
    ShowInFront();
}

void TProgressDisplay::ProgressUpload(const QString& status, qint64 count) {
    if (!FProgressDialog)
        return;
    FProgressDialog->SetStatus(status);
    FProgressDialog->SetPosition(count);
}

void TProgressDisplay::ProgressUploadEnd() {
    Release();
}
