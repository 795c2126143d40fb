#pragma once

#include "storage/TTransferProgress.h"
#include "ui/UfrmProgress.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QString>

#include <functional>

class QWidget;
class TGmailStorageImpl;

// Shows the engine's transfer progress in the progress dialog and passes its Cancel on to the
// engine. In the window the reports arrive queued from the engine's worker thread; Bind alone
// serves a caller that runs the engine on the dialog's own thread.
class TProgressDisplay {
public:
    explicit TProgressDisplay(QWidget* owner);
    ~TProgressDisplay();
    TProgressDisplay(const TProgressDisplay&) = delete;
    TProgressDisplay& operator=(const TProgressDisplay&) = delete;

    // Feeds the engine's progress reports to the handlers; Cancel asks the engine to cancel.
    void Bind(TGmailStorageImpl& engine);
    // What Cancel does, where the reports come from elsewhere (the window's engine thread).
    void SetCanceller(std::function<void()> cancel) { FCancel = std::move(cancel); }
    void Show(const TTransferProgress& report);
    // Whether a Cancel reaches an engine.
    bool Bound() const { return bool(FCancel); }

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
    std::function<void()> FCancel;
    QElapsedTimer FFileClock; // since the current file began
    QPointer<TfrmProgress> FProgressDialog;
};
