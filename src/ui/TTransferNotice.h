#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

class QSystemTrayIcon;
class QWidget;

enum class TTransferKind { tkUpload, tkDownload };

// Tells the desktop that a long upload or download ended while the window was in the background,
// how it ended and what it moved: org.freedesktop.Notifications on the session bus, else a message
// from a tray icon. A cancel the user asked for is no news to them and tells nothing.
class TTransferNotice : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds DefaultMinimumDuration{5000};

    explicit TTransferNotice(QWidget* window);
    ~TTransferNotice() override;

    void SetEnabled(bool enabled) { FEnabled = enabled; }
    void SetMinimumDuration(std::chrono::milliseconds duration) { FMinimumDuration = duration; }

    // Runs transfer of names (to folder, for an upload); its error goes on to the caller.
    void Run(TTransferKind kind, const QStringList& names, const QString& folder,
             const std::function<void()>& transfer);

    // The texts for a transfer that ended: finished when error is empty.
    static QString Summary(TTransferKind kind, bool failed);
    static QString Body(TTransferKind kind, const QStringList& names, const QString& folder,
                        const QString& error);

private:
    void Notify(const QString& summary, const QString& body);
    void ShowInTray(const QString& summary, const QString& body);

    QPointer<QWidget> FWindow;
    bool FEnabled = true;
    std::chrono::milliseconds FMinimumDuration = DefaultMinimumDuration;
    std::unique_ptr<QSystemTrayIcon> FTray;
};
