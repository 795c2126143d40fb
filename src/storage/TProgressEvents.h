#pragma once

#include "storage/TTransferProgress.h"

#include <QString>

#include <functional>
#include <memory>

class TGmailStorageImpl;

// Direction of a transfer as the older progress callbacks report it.
enum class TWorkMode { wmRead, wmWrite };

// The older per-event progress callbacks of the window's design, fed from the engine's typed
// progress: counts are of wire bytes, and the filing steps count on from the upload's total
// (total + 100 when filing begins, + 150 for each filed file, + 200 when it ends). Events of the
// upload as a whole name the engine as their sender; those of the bytes on the wire name this
// object.
class TProgressEvents {
public:
    using TWorkBeginEvent = std::function<void(void* sender, TWorkMode mode, qint64 count)>;
    using TWorkEndEvent = std::function<void(void* sender, TWorkMode mode)>;
    using TWorkEvent = std::function<void(void* sender, const QString& status, qint64 count)>;
    using TUploadBeginEvent = std::function<void(void* sender, qint64 total)>;
    using TUploadEndEvent = std::function<void(void* sender)>;

    // sender: the engine whose events these are. Report must be called with its progress.
    explicit TProgressEvents(TGmailStorageImpl& sender) : FEngine(sender) {}
    // One that the engine's progress hook holds and feeds: it lives as long as the engine keeps
    // the hook, however long the caller keeps it.
    static std::shared_ptr<TProgressEvents> Attach(TGmailStorageImpl& engine);
    TProgressEvents(const TProgressEvents&) = delete;
    TProgressEvents& operator=(const TProgressEvents&) = delete;

    void SetOnDownloadWorkBegin(TWorkBeginEvent handler) { FOnDownloadWorkBegin = std::move(handler); }
    void SetOnDownloadWork(TWorkEvent handler) { FOnDownloadWork = std::move(handler); }
    void SetOnDownloadWorkEnd(TWorkEndEvent handler) { FOnDownloadWorkEnd = std::move(handler); }
    void SetOnUploadBegin(TUploadBeginEvent handler) { FOnUploadBegin = std::move(handler); }
    void SetOnUploadWork(TWorkEvent handler) { FOnUploadWork = std::move(handler); }
    void SetOnUploadEnd(TUploadEndEvent handler) { FOnUploadEnd = std::move(handler); }

    // The wire total of the upload's last file, as the filing counts build on it.
    qint64 UploadTotal() const { return FUploadTotal; }
    const QString& StatusText() const { return FStatusText; }

    void Report(const TTransferProgress& progress);

    static constexpr int FilingBeginStep = 100;
    static constexpr int FilingFileStep = 150;
    static constexpr int FilingEndStep = 200;

private:
    TGmailStorageImpl& FEngine;
    qint64 FUploadTotal = 0;
    QString FStatusText;
    TWorkBeginEvent FOnDownloadWorkBegin;
    TWorkEvent FOnDownloadWork;
    TWorkEndEvent FOnDownloadWorkEnd;
    TUploadBeginEvent FOnUploadBegin;
    TWorkEvent FOnUploadWork;
    TUploadEndEvent FOnUploadEnd;
};

// The status the window shows while an upload's messages are filed into their folder (the
// window translates it in the context "Stowbox").
inline constexpr char FilingStatusText[] =
    QT_TRANSLATE_NOOP("Stowbox", "Moving files to destination folder...");
inline const QString FilingStatus = QString::fromLatin1(FilingStatusText);
