#include "ui/TProgressDisplay.h"

#include "storage/UGMailStorage.h"
#include "ui/UfrmProgress.h"

#include <QCoreApplication>
#include <QProgressBar>

TProgressDisplay::TProgressDisplay(QWidget* owner) : FOwner(owner) {}

TProgressDisplay::~TProgressDisplay() {
    Release();
}

void TProgressDisplay::Bind(TGmailStorageImpl& engine) {
    engine.SetOnDownloadWorkBegin([this](void*, TWorkMode, qint64 count) { ProgressDownloadBegin(count); });
    engine.SetOnDownloadWork([this](void*, const QString&, qint64 count) { ProgressDownload(count); });
    engine.SetOnDownloadWorkEnd([this](void*, TWorkMode) { ProgressDownloadEnd(); });
    engine.SetOnUploadBegin([this](void*, qint64 total) { ProgressUploadBegin(total); });
    engine.SetOnUploadWork(
        [this](void*, const QString& status, qint64 count) { ProgressUpload(status, count); });
    engine.SetOnUploadEnd([this](void*) { ProgressUploadEnd(); });
    FBound = true;
}

TfrmProgress* TProgressDisplay::NewDialog(const QString& status) {
    // A dialog some earlier transfer left behind goes first: at most one is referred to.
    Release();
    FProgressDialog = new TfrmProgress(FOwner);
    FProgressDialog->SetStatus(status);
    return FProgressDialog;
}

void TProgressDisplay::ShowInFront() {
    FProgressDialog->show();
    FProgressDialog->raise();
}

void TProgressDisplay::Release() {
    delete FProgressDialog.data();
    FProgressDialog = nullptr;
}

void TProgressDisplay::ProgressDownloadBegin(qint64 expected) {
    NewDialog(QStringLiteral("Downloading..."))->SetMaximum(expected);
    ShowInFront();
    FProgressDialog->repaint();
    QCoreApplication::processEvents();
}

void TProgressDisplay::ProgressDownload(qint64 count) {
    if (!FProgressDialog)
        return;
    FProgressDialog->SetPosition(count);
    FProgressDialog->ProgressBar1->repaint();
    QCoreApplication::processEvents();
}

void TProgressDisplay::ProgressDownloadEnd() {
    Release();
}

void TProgressDisplay::ProgressUploadBegin(qint64 total) {
    if (!FProgressDialog)
        NewDialog(QStringLiteral("Uploading..."));
    FProgressDialog->SetPosition(0);
    FProgressDialog->SetMaximum(total);
    ShowInFront();
    FProgressDialog->ProgressBar1->repaint();
    QCoreApplication::processEvents();
}

void TProgressDisplay::ProgressUpload(const QString& status, qint64 count) {
    if (!FProgressDialog)
        return;
    FProgressDialog->SetStatus(status);
    FProgressDialog->SetPosition(count);
    FProgressDialog->ProgressBar1->repaint();
    QCoreApplication::processEvents();
}

void TProgressDisplay::ProgressUploadEnd() {
    Release();
}
