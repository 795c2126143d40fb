/*
 * Runs a caller's operation on a second thread and reports its failure as if it had been called
 * directly. Run posts the operation to FOnThread and handles events in a local loop until the
 * worker posts quit.
 */
#include "ui/TEngineWorker.h"

#include "storage/UGMailStorage.h"

#include <QEventLoop>
#include <QMetaObject>

#include <exception>

TEngineWorker::TEngineWorker(QObject* parent) : QObject(parent), FOnThread(new QObject) {
    qRegisterMetaType<TTransferProgress>();
    FThread.setObjectName(QStringLiteral("engine"));
    FOnThread->moveToThread(&FThread);
    // FOnThread belongs to the worker thread, so it is deleted there, as the thread finishes.
    connect(&FThread, &QThread::finished, FOnThread, &QObject::deleteLater);
    FThread.start();
}

TEngineWorker::~TEngineWorker() {
    // A QThread must not be destroyed while it still runs, hence the wait after quit.
    FThread.quit();
    FThread.wait();
}

void TEngineWorker::Attach(TGmailStorageImpl& engine) {
    // Called on the worker thread; the connection to the window queues it.
    engine.SetProgressHook([this](const TTransferProgress& report) { emit Progress(report); });
}

void TEngineWorker::Run(const std::function<void()>& operation) {
    QEventLoop loop;
    std::exception_ptr failure;
    QMetaObject::invokeMethod(
        FOnThread,
        [&] {
            try {
                operation();
            } catch (...) {
                failure = std::current_exception();
            }
            // Queued to the loop's own thread: when the operation ends before exec() has begun,
            // the quit is still waiting there.
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    loop.exec();
    if (failure)
        std::rethrow_exception(failure);
}
