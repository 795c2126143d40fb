#pragma once

#include "storage/TTransferProgress.h"

#include <QObject>
#include <QThread>

#include <functional>

class TGmailStorageImpl;

// Runs the window's engine operations on a thread of their own, one at a time, so the window keeps
// painting, moving and taking Cancel while one runs. The engine's progress comes back to the
// window's thread through the queued Progress signal.
class TEngineWorker : public QObject {
    Q_OBJECT

public:
    explicit TEngineWorker(QObject* parent = nullptr);
    ~TEngineWorker() override;

    // Sends the engine's progress reports through Progress from now on.
    void Attach(TGmailStorageImpl& engine);
    // Runs operation on the worker thread and waits for it in an event loop of its own, which
    // delivers the window's events meanwhile; rethrows what the operation threw. Nothing else may
    // use the engine until it returns (the window's busy state sees to that).
    void Run(const std::function<void()>& operation);

signals:
    void Progress(const TTransferProgress& report);

private:
    QThread FThread;
    QObject* FOnThread; // lives on FThread; the operations are queued to it
};
