#pragma once

#include "storage/TTransferProgress.h"
#include "ui/TEngineBusy.h"

#include <QObject>
#include <QThread>

#include <functional>
#include <memory>

class TGmailStorageImpl;

// The window's one way to the engine: it owns the engine and the thread the engine's operations
// run on, one at a time, so the window keeps painting, moving and taking Cancel while one runs.
// Every operation marks the engine busy (the window's engine commands are off meanwhile); the
// engine's progress comes back to the window's thread through the queued Progress signal.
class TEngineGateway : public QObject {
    Q_OBJECT

public:
    using TOperation = std::function<void(TGmailStorageImpl& engine)>;

    explicit TEngineGateway(QObject* parent = nullptr);
    ~TEngineGateway() override;

    // Makes the engine; until then there is none and the window has nothing to run.
    void Start();
    bool Started() const { return bool(FEngine); }

    // Runs operation on the engine's thread and waits for it in an event loop of its own, which
    // delivers the window's events meanwhile; rethrows what the operation threw. A Cancel pressed
    // before the operation began does not stop it.
    void Run(const TOperation& operation);
    // Changes the engine's settings on the calling thread, busy meanwhile; nothing goes over the
    // network here.
    void Configure(const TOperation& change);
    // Asks the running operation to stop at its next safe point. Safe from any thread.
    void RequestCancel() noexcept;

    TEngineBusy& Busy() { return FBusy; }
    bool IsBusy() const { return FBusy.IsBusy(); }
    // The engine itself (null before Start), for tests that look behind the window; the window
    // goes through Run and Configure.
    TGmailStorageImpl* Engine() const { return FEngine.get(); }

signals:
    void Progress(const TTransferProgress& report);

private:
    std::unique_ptr<TGmailStorageImpl> FEngine;
    TEngineBusy FBusy;
    QThread FThread;
    QObject* FOnThread; // lives on FThread; the operations are queued to it
};
