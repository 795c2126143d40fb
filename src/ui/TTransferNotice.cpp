/*
 * Runs a transfer and tells the user how it ended if the window is not active and the transfer
 * took long enough. Run makes that decision, Summary and Body supply the words, and Notify sends
 * them to the desktop's notification service over the session bus. The tray icon takes over when
 * there is no bus or the call fails. A failed transfer still throws to Run's caller, whether or
 * not it was announced.
 */
#include "ui/TTransferNotice.h"

#include "base/EStowboxError.h"
#include "storage/mime/VisibleText.h"
#include "ui/ErrorText.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QElapsedTimer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

namespace {

const QString NotificationsService = QStringLiteral("org.freedesktop.Notifications");
const QString NotificationsPath = QStringLiteral("/org/freedesktop/Notifications");
constexpr int TrayMessageMilliseconds = 10000;

} // namespace

TTransferNotice::TTransferNotice(QWidget* window) : QObject(window), FWindow(window) {}

TTransferNotice::~TTransferNotice() = default;

QString TTransferNotice::Summary(TTransferKind kind, bool failed) {
    if (kind == TTransferKind::tkUpload)
        return failed ? tr("Upload failed") : tr("Upload finished");
    return failed ? tr("Download failed") : tr("Download finished");
}

// An error text replaces the whole message. Otherwise one name is quoted, as in "a.txt" stored in
// Docs, and any other number of names becomes a count.
QString TTransferNotice::Body(TTransferKind kind, const QStringList& names, const QString& folder,
                              const QString& error) {
    if (!error.isEmpty())
        return error;
    const QString what =
        names.size() == 1 ? tr("\"%1\"").arg(VisibleText(names.first())) : tr("%1 files").arg(names.size());
    if (kind == TTransferKind::tkUpload)
        return tr("%1 stored in %2.").arg(what, VisibleText(folder));
    return tr("%1 downloaded.").arg(what);
}

void TTransferNotice::Run(TTransferKind kind, const QStringList& names, const QString& folder,
                          const std::function<void()>& transfer) {
    QElapsedTimer clock;
    clock.start();
    // Called only after the transfer has ended, so it judges the window's state and the time taken
    // at that moment, not at the start.
    const auto worthTelling = [&] {
        return FEnabled && FWindow && !FWindow->isActiveWindow() &&
               clock.elapsed() >= qint64(FMinimumDuration.count());
    };
    try {
        transfer();
    } catch (const std::exception& error) {
        // A cancelled transfer is not announced as failed.
        if (ErrorKindOf(error) != TErrorKind::ekCancelled && worthTelling())
            Notify(Summary(kind, true), ErrorText(error));
        // Passes on the original exception with its type intact, so the caller can still tell a
        // cancel from an error.
        throw;
    }
    if (worthTelling())
        Notify(Summary(kind, false), Body(kind, names, folder, {}));
}

void TTransferNotice::Notify(const QString& summary, const QString& body) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return ShowInTray(summary, body);
    QDBusMessage call = QDBusMessage::createMethodCall(NotificationsService, NotificationsPath,
                                                       NotificationsService, QStringLiteral("Notify"));
    // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout (server's).
    call << QStringLiteral("Stowbox") << uint(0) << QStringLiteral("stowbox") << summary << body
         << QStringList() << QVariantMap{{QStringLiteral("desktop-entry"), QStringLiteral("stowbox")}}
         << int(-1);
    // The answer is awaited off the window's way; a bus without the service means the tray.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    // With this object as parent and context, no answer is handled after it is destroyed. The
    // watcher is deleted later because its own signal is still running here.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, summary, body] {
        if (watcher->isError())
            ShowInTray(summary, body);
        watcher->deleteLater();
    });
}

void TTransferNotice::ShowInTray(const QString& summary, const QString& body) {
    if (!QSystemTrayIcon::isSystemTrayAvailable() || !FWindow)
        return;
    // Made at the first message that needs the tray and kept for later ones; it must be visible
    // before it can show a message.
    if (!FTray)
        FTray = std::make_unique<QSystemTrayIcon>(FWindow->windowIcon());
    FTray->show();
    FTray->showMessage(summary, body, QSystemTrayIcon::Information, TrayMessageMilliseconds);
    // The timer is tied to this object and does not fire once it is destroyed.
    QTimer::singleShot(TrayMessageMilliseconds, this, [this] {
        if (FTray)
            FTray->hide();
    });
}
