#include "settings/KeychainModule.h"

#include <QEventLoop>

#include <qt6keychain/keychain.h>

#include <memory>
#include <type_traits>

using namespace KeychainModule;

namespace {

// Runs the job to its end; QtKeychain only reports through its signal.
void Run(QKeychain::Job& job) {
    job.setAutoDelete(false);
    job.setInsecureFallback(false); // a secret is never written to a plain file behind our back
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
}

} // namespace

extern "C" Q_DECL_EXPORT TStatus StowboxKeychainRunJob(TJob kind, const QString& service, const QString& key,
                                                       QByteArray& data, QString& error) {
    std::unique_ptr<QKeychain::Job> job;
    switch (kind) {
    case TJob::jbRead:
        job = std::make_unique<QKeychain::ReadPasswordJob>(service);
        break;
    case TJob::jbWrite: {
        auto write = std::make_unique<QKeychain::WritePasswordJob>(service);
        write->setBinaryData(data);
        job = std::move(write);
        break;
    }
    case TJob::jbRemove:
        job = std::make_unique<QKeychain::DeletePasswordJob>(service);
        break;
    }
    job->setKey(key);
    Run(*job);
    if (job->error() != QKeychain::NoError) {
        error = job->errorString();
        return job->error() == QKeychain::EntryNotFound ? TStatus::stNotFound : TStatus::stFailed;
    }
    if (kind == TJob::jbRead)
        data = static_cast<QKeychain::ReadPasswordJob&>(*job).binaryData();
    return TStatus::stDone;
}

// The signature the program calls it by.
static_assert(std::is_same_v<decltype(&StowboxKeychainRunJob), TRunJob>);
