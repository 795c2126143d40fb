#include "storage/TUploadRun.h"

#include "storage/EStorageError.h"
#include "storage/StoredFileNames.h"
#include "storage/TFolderOperation.h"
#include "storage/TMailboxCommands.h"
#include "storage/TStorageSession.h"
#include "storage/TUploadMeter.h"
#include "storage/TUploadReport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>

// One file opened and laid out as its messages under the limit: one, or a chunk set.
struct TUploadRun::TPlannedFile {
    TPlannedFile(TStorageSession& session, const QString& path, const QString& name, qint64 limit, int index)
        : Name(name), File(path), Index(index) {
        // A file of 4 GiB or more is a chunk set, each chunk its own container below that.
        if (!File.open(QIODevice::ReadOnly))
            throw EStorageError(QCoreApplication::translate("Stowbox", "Cannot read \"%1\": %2")
                                    .arg(QDir::toNativeSeparators(path), File.errorString()),
                                TErrorKind::ekLocalFile);
        Messages.emplace(File, name, session.Account().ImapUser, session.Options(), limit,
                         [&session] { return session.NewBoundary(); });
    }

    QString Name;
    QFile File;
    std::optional<TFileMessages> Messages;
    int Index;
};

// What an upload's error says, to be told again with what became of each file.
struct TUploadRun::TFailure {
    QString Message;
    TErrorKind Kind = TErrorKind::ekRefused;
    QString ServerText;
    TRefusalReason Reason = TRefusalReason::rrNone;

    static TFailure Of(const std::exception_ptr& error) {
        try {
            std::rethrow_exception(error);
        } catch (const EStowboxError& e) {
            return {e.Message(), e.Kind(), e.ServerText(), e.Reason()};
        } catch (const std::exception& e) {
            return {QString::fromUtf8(e.what()), TErrorKind::ekInternal, {}, TRefusalReason::rrNone};
        }
    }
};

TStoredMessageComposer TOutgoingMessage::Compose() const {
    TStoredMessageComposer composer = Messages->Compose(Index);
    if (composer.messageSize() != Size)
        throw EStorageError(QCoreApplication::translate(
                                "Stowbox", "The message for \"%1\" came out at another size than announced.")
                                .arg(Name),
                            TErrorKind::ekInternal);
    return composer;
}

QStringList TUploadRun::Problems(const QStringList& paths) {
    QStringList problems;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        const QString shown = QDir::toNativeSeparators(path);
        if (const QChar c = UnstorableNameCharacter(info.fileName()); !c.isNull())
            problems << QCoreApplication::translate(
                            "Stowbox", "Cannot upload %1: its name contains '%2', which the name of a stored "
                                       "file cannot hold (nor any of : ? | > \"). Rename it first.")
                            .arg(shown, c);
        else if (!info.exists())
            problems << QCoreApplication::translate("Stowbox", "Cannot upload %1: there is no such file.")
                            .arg(shown);
        else if (info.isDir())
            problems
                << QCoreApplication::translate("Stowbox", "Cannot upload %1: it is a directory.").arg(shown);
        else if (!info.isFile())
            problems << QCoreApplication::translate("Stowbox", "Cannot upload %1: it is not a regular file.")
                            .arg(shown);
        else if (!info.isReadable())
            problems
                << QCoreApplication::translate("Stowbox", "Cannot upload %1: it is not readable.").arg(shown);
        // Files of 4 GiB and more are stored in chunks, each its own container below that.
    }
    return problems;
}

void TUploadRun::Run(const QStringList& paths, const TFolder& folder, const QStringList& names) {
    if (const QStringList problems = Problems(paths); !problems.isEmpty())
        throw EStorageError(problems.join(QLatin1Char('\n')), TErrorKind::ekLocalFile);
    if (!names.isEmpty() && names.size() != paths.size())
        throw EStorageError(
            QCoreApplication::translate("Stowbox", "Each file to upload needs one stored name."),
            TErrorKind::ekInternal);
    FPaths = paths;
    FNames = names;
    if (FNames.isEmpty()) {
        for (const QString& path : paths)
            FNames << QFileInfo(path).fileName();
    }
    FSession.ContainerPassphrase(); // into the options the messages are made with, before anything is sent

    TConnectionScope scope(FSession);
    // What the delivery runs beside this thread ends before the scope closes the connection.
    struct TStop {
        TUploadDelivery& Delivery;
        ~TStop() { Delivery.Stop(); }
    } stop{FDelivery};
    TUploadMeter meter(FSession, int(paths.size()), FDelivery.Words().CancelledBefore);
    // Runs before the scope closes the connection, on every path.
    struct TFinished {
        TUploadMeter& Meter;
        ~TFinished() { Meter.Finished(); }
    } finished{meter};

    TMailboxCommands mailboxes(FSession);
    if (mailboxes.Exists(folder))
        mailboxes.Select(folder);
    else
        TFolderOperation(FSession).Create(folder);
    FLimit = FDelivery.Open(paths.size());
    FLimitBytes = FLimit.Bytes;

    const TUploadReport report(FNames, folder.Path(), FDelivery.Words());
    const bool several = paths.size() > 1;
    std::exception_ptr failure;
    try {
        DeliverAll(meter);
    } catch (const EStowboxError& e) {
        if (FDelivered.isEmpty() && e.Kind() == TErrorKind::ekCancelled)
            throw EStorageError(report.NothingDelivered(e.Message()), TErrorKind::ekCancelled);
        failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && (FDelivered.isEmpty() || !several)) {
        // A single file's messages stay where they went; its error says what.
        const TFailure what = TFailure::Of(failure);
        const QString text = report.Describe(what.Message + RetryNote(), FDelivered);
        if (text == what.Message)
            std::rethrow_exception(failure);
        throw EStorageError(text, what.Kind, what.ServerText, what.Reason);
    }

    // Files delivered before a later one failed are still filed, and the error says where each
    // one is; the failure that stopped the sending is the one reported.
    TFailure problem;
    try {
        problem.Message = FDelivery.Finish(FDelivered, meter);
    } catch (...) {
        if (!several)
            throw;
        problem = TFailure::Of(std::current_exception());
    }
    if (failure) {
        problem = TFailure::Of(failure);
        problem.Message += RetryNote();
    }
    if (problem.Message.isEmpty()) {
        // A cancel that came once every file was delivered stopped nothing: the files are in their
        // folder, and the user hears so instead of taking the upload for done or for undone.
        if (FSession.CancelRequested())
            throw ECancelTooLate(report.TooLateToCancel(FDelivered), report.StoredNames(FDelivered));
        return;
    }
    throw EStorageError(report.Describe(problem.Message, FDelivered), problem.Kind, problem.ServerText,
                        problem.Reason);
}

QString TUploadRun::RetryNote() const {
    if (!FRetryFailed)
        return {};
    return QCoreApplication::translate(
               "Stowbox", "\n(The server refused a message of %1 bytes as too large without having named a "
                          "limit; trying again in messages of at most %2 bytes failed too. Set "
                          "MaxMessageSize to a size the server takes.)")
        .arg(FRefused)
        .arg(FLimitBytes);
}

void TUploadRun::DeliverAll(TUploadMeter& meter) {
    for (qsizetype next = 0; next < FPaths.size();) {
        bool retrying = false;
        for (;;) {
            const auto files = PlanRound(next, FLimitBytes);
            const qsizetype before = FDelivered.size();
            try {
                DeliverRound(files, meter);
                next += qsizetype(files.size());
                break;
            } catch (const std::exception& e) {
                // A server that named no limit refused a message as too large: the round goes
                // once more, in messages of half the largest one of the refused command.
                const bool retry = !retrying && FRefused == 0 && FDelivered.size() == before &&
                                   !FDelivery.ServerNamedLimit() && FLargestInCommand >= 2 &&
                                   FDelivery.RefusedAsTooLarge(e);
                if (!retry) {
                    FRetryFailed = retrying;
                    throw;
                }
                FRefused = FLargestInCommand;
                FLimitBytes = FRefused / 2;
                retrying = true;
                meter.Restart();
            }
        }
    }
}

std::vector<std::unique_ptr<TUploadRun::TPlannedFile>> TUploadRun::PlanRound(qsizetype first, qint64 limit) {
    const bool several = FDelivery.MostMessagesPerCommand() > 1;
    std::vector<std::unique_ptr<TPlannedFile>> files;
    qint64 bytes = 0;
    for (qsizetype k = first; k < FPaths.size(); ++k) {
        FSession.ThrowIfCancelled(
            QCoreApplication::translate("Stowbox", "The upload of \"%1\" was cancelled before it was sent.")
                .arg(FNames[k]));
        std::unique_ptr<TPlannedFile> file;
        try {
            file = std::make_unique<TPlannedFile>(FSession, FPaths[k], FNames[k], limit, int(k));
        } catch (...) {
            // The files before it go first; the next round reports this one.
            if (!files.empty())
                break;
            throw;
        }
        const bool alone = file->Messages->Plan().Chunked();
        const qint64 size = file->Messages->MessageSize(1);
        if (!files.empty() && (alone || bytes + size > FDelivery.MostBytesPerCommand()))
            break;
        bytes += size;
        files.push_back(std::move(file));
        if (alone || !several || qsizetype(files.size()) >= FDelivery.MostMessagesPerCommand())
            break;
    }
    return files;
}

void TUploadRun::DeliverRound(const std::vector<std::unique_ptr<TPlannedFile>>& files, TUploadMeter& meter) {
    QList<TOutgoingMessage> messages;
    for (const auto& file : files) {
        for (int index = 1; index <= file->Messages->Count(); ++index)
            messages.append(
                {&*file->Messages, index, file->Index, file->Name, file->Messages->MessageSize(index)});
    }
    for (qsizetype sent = 0; sent < messages.size();) {
        QList<TOutgoingMessage> command;
        qint64 bytes = 0;
        FLargestInCommand = 0;
        for (qsizetype i = sent; i < messages.size(); ++i) {
            if (!command.isEmpty() && (command.size() >= FDelivery.MostMessagesPerCommand() ||
                                       bytes + messages[i].Size > FDelivery.MostBytesPerCommand()))
                break;
            command << messages[i];
            bytes += messages[i].Size;
            FLargestInCommand = std::max(FLargestInCommand, messages[i].Size);
        }
        FDelivery.Deliver(command, meter, FDelivered);
        sent += command.size();
        if (command.last().EndsFile())
            meter.EndFile();
    }
}
