#pragma once

#include <QPointer>
#include <QString>

class QWidget;
#include "ui/UfrmProgress.h"
class TGmailStorageImpl;

// Shows the engine's transfer progress in the progress dialog. The handlers run inside the
// engine's blocking transfer and let pending events through, so the window stays painted.
class TProgressDisplay {
public:
    explicit TProgressDisplay(QWidget* owner);
    ~TProgressDisplay();
    TProgressDisplay(const TProgressDisplay&) = delete;
    TProgressDisplay& operator=(const TProgressDisplay&) = delete;

    // Binds the engine's six callbacks to the handlers.
    void Bind(TGmailStorageImpl& engine);
    bool Bound() const { return FBound; }

    void ProgressDownloadBegin(qint64 expected);
    void ProgressDownload(qint64 count);
    void ProgressDownloadEnd();
    void ProgressUploadBegin(qint64 total);
    void ProgressUpload(const QString& status, qint64 count);
    void ProgressUploadEnd();

    // The open progress dialog, or none.
    TfrmProgress* ProgressDialog() const { return FProgressDialog; }

private:
    TfrmProgress* NewDialog(const QString& status);
    void ShowInFront();
    void Release();

    QWidget* FOwner;
    QPointer<TfrmProgress> FProgressDialog;
    bool FBound = false;
};
