/*
 * Runs engine operations on a worker thread while the caller waits in a local event loop. Run
 * queues the operation to FOnThread; the worker keeps any exception and posts a quit to the loop,
 * after which Run throws the exception again on the caller's thread. Start has to come before Run
 * and Configure, since both dereference FEngine.
 */
#include "ui/TEngineGateway.h"

#include "storage/UGMailStorage.h"

#include <QEventLoop>
#include <QMetaObject>

#include <exception>

TEngineGateway::TEngineGateway(QObject* parent) : QObject(parent), FOnThread(new QObject) {
    qRegisterMetaType<TTransferProgress>();
    FThread.setObjectName(QStringLiteral("engine"));
    FOnThread->moveToThread(&FThread);
    connect(&FThread, &QThread::finished, FOnThread, &QObject::deleteLater);
    FThread.start();
}

TEngineGateway::~TEngineGateway() {
    FThread.quit();
    FThread.wait();
}

void TEngineGateway::Start() {
    FEngine = std::make_unique<TGmailStorageImpl>();
    // Called on the engine's thread; the connection to the window queues it.
    FEngine->SetProgressHook([this](const TTransferProgress& report) { emit Progress(report); });
}

void TEngineGateway::Run(const TOperation& operation) {
    // Only an outermost call drops an old cancel; a nested one would wipe a request meant for the
    // operation around it. The test has to precede the scope below, which makes the gateway busy.
    if (!FBusy.IsBusy())
        FEngine->ClearCancel();
    TEngineBusy::TScope busy(FBusy);
    QEventLoop loop;
    std::exception_ptr failure;
    QMetaObject::invokeMethod(
        FOnThread,
        [&] {
            try {
                operation(*FEngine);
            } catch (...) {
                failure = std::current_exception();
            }
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    loop.exec();
    if (failure)
        std::rethrow_exception(failure);
}

void TEngineGateway::Configure(const TOperation& change) {
    TEngineBusy::TScope busy(FBusy);
    change(*FEngine);
}

void TEngineGateway::RequestCancel() noexcept {
    if (FEngine)
        FEngine->RequestCancel();
}
