// Uploads by APPEND: each file's message, the same bytes the SMTP path sends, is written straight
// into the folder's mailbox; nothing passes through Inbox and no SMTP connection is opened.
#include "crypto/Container.h"
#include "crypto/TBlowfish.h"
#include "crypto/TFormat2Writer.h"
#include "crypto/TSha1.h"
#include "storage/EStorageError.h"
#include "storage/StoredMessageStream.h"
#include "storage/UGMailStorage.h"
#include "storage/mime/TStoredMessageComposer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>
#include <vector>

namespace {

// Small files go several to a command where MULTIAPPEND is offered; a large one goes alone, so a
// cancel or a refusal costs at most one such batch.
constexpr qsizetype MostMessagesPerAppend = 100;
constexpr qint64 MostBytesPerAppend = 16 * 1024 * 1024;

// One file opened and its message laid out; Write encrypts and encodes it into a sink.
class TAppendedFile {
public:
    TAppendedFile(const QString& path, const QString& name, const QString& user,
                  const TStorageOptions& options, const QByteArray& boundary)
        : FName(name), FFile(path), FOptions(options),
          FComposer(user, name, OpenSize(FFile, path), QDateTime::currentDateTime(), boundary) {
        if (options.ContainerFormat == 2)
            FComposer.setContainerSize(ContainerFormat2::ContainerSize(FFile.size()));
    }

    const QString& Name() const { return FName; }
    qint64 PlainSize() const { return FFile.size(); }
    qint64 MessageSize() const { return FComposer.messageSize(); }
    // The wire total the SMTP path reports too: the container's base64 without line breaks.
    qint64 WireTotal() const { return 4 * ((FComposer.containerSize() + 2) / 3); }

    void Write(QIODevice& sink) {
        const qint64 size = FFile.size();
        if (FOptions.ContainerFormat == 2) {
            // The key comes from the run's keys after the first file: one derivation per account.
            TFormat2Writer sealer(
                TFormat2Keying{FOptions.ContainerPassphrase, FOptions.ContainerSalt, FOptions.KeyDerivation});
            SendMessageText(
                FComposer, [&](TChunkPipe& pipe) { ProduceFormat2(FFile, sealer, pipe); }, sink);
        } else {
            TBlowfish cipher;
            cipher.InitFromPassphrase<TSha1>(FOptions.ContainerPassphrase);
            SendMessageText(
                FComposer, [&](TChunkPipe& pipe) { ProduceFormat1(FFile, size, cipher, pipe); }, sink);
        }
    }

private:
    static qint64 OpenSize(QFile& file, const QString& path) {
        if (!file.open(QIODevice::ReadOnly))
            throw EStorageError(QStringLiteral("Cannot read \"%1\": %2")
                                    .arg(QDir::toNativeSeparators(path), file.errorString()),
                                TErrorKind::ekLocalFile);
        // One message is one container; APPEND does not split a file into several.
        if (file.size() >= ContainerSizeLimit)
            throw EStorageError(QStringLiteral("Cannot upload %1 by APPEND: it has %2 bytes, and one message "
                                               "holds less than 4 GiB (%3 bytes).")
                                    .arg(QDir::toNativeSeparators(path))
                                    .arg(file.size())
                                    .arg(ContainerSizeLimit),
                                TErrorKind::ekLocalFile);
        return file.size();
    }

    QString FName;
    QFile FFile;
    const TStorageOptions& FOptions;
    TStoredMessageComposer FComposer;
};

QString Quoted(const std::vector<std::unique_ptr<TAppendedFile>>& files) {
    QStringList names;
    for (const auto& file : files)
        names << QStringLiteral("\"%1\"").arg(file->Name());
    return names.join(QStringLiteral(", "));
}

} // namespace

// RFC 3501 section 6.3.11, RFC 3502 for several messages at once.
void TGmailStorageImpl::AppendFiles(const QStringList& paths, const QStringList& names,
                                    const QString& mailbox) {
    const qsizetype count = paths.size();
    const bool several = FImap.hasCapability("MULTIAPPEND");
    const std::optional<qint64> limit = FImap.appendLimit();
    qsizetype stored = 0;
    TTransferProgress progress;
    progress.Phase = TTransferPhase::Sending;
    progress.FileCount = int(count);
    try {
        while (stored < count) {
            std::vector<std::unique_ptr<TAppendedFile>> batch;
            qint64 batchBytes = 0;
            for (qsizetype k = stored; k < count; ++k) {
                const QString name = names.isEmpty() ? QFileInfo(paths[k]).fileName() : names[k];
                ThrowIfCancelled(
                    QStringLiteral("The upload of \"%1\" was cancelled before it was sent.").arg(name));
                std::unique_ptr<TAppendedFile> file;
                try {
                    file = std::make_unique<TAppendedFile>(paths[k], name, FAccount.ImapUser, FOptions,
                                                           NewBoundary());
                    if (limit && file->MessageSize() > *limit)
                        throw EStorageError(QStringLiteral("\"%1\" makes a message of %2 bytes, and the IMAP "
                                                           "server takes at most %3 bytes per message.")
                                                .arg(name)
                                                .arg(file->MessageSize())
                                                .arg(*limit));
                } catch (...) {
                    // The files before it are stored first; the next round reports this one.
                    if (!batch.empty())
                        break;
                    throw;
                }
                if (!batch.empty() && batchBytes + file->MessageSize() > MostBytesPerAppend)
                    break;
                batchBytes += file->MessageSize();
                batch.push_back(std::move(file));
                if (!several || qsizetype(batch.size()) >= MostMessagesPerAppend)
                    break;
            }

            // Begin and End bracket each file in turn; the last one ends when the server took the batch.
            qsizetype current = -1;
            QList<qint64> starts; // where each message begins among the batch's literal bytes
            const auto end = [&] {
                progress.Step = TTransferStep::End;
                progress.BytesDone = progress.BytesTotal;
                Report(progress);
            };
            QList<TImapAppendMessage> messages;
            qint64 start = 0;
            for (qsizetype i = 0; i < qsizetype(batch.size()); ++i) {
                starts << start;
                start += batch[i]->MessageSize();
                messages.append({{}, batch[i]->MessageSize(), [&, i](QIODevice& sink) {
                                     if (i > 0)
                                         end();
                                     current = i;
                                     TAppendedFile& file = *batch[i];
                                     progress.Step = TTransferStep::Begin;
                                     progress.FileIndex = int(stored + i);
                                     progress.Name = file.Name();
                                     progress.BytesDone = 0;
                                     progress.BytesTotal = file.PlainSize();
                                     progress.WireDone = 0;
                                     progress.WireTotal = file.WireTotal();
                                     Report(progress);
                                     file.Write(sink);
                                 }});
            }
            // Runs after each piece went out; a cancel thrown here drops the connection mid-command,
            // so the server stores none of the batch.
            const TImapResult result = FImap.appendMessages(WireName(mailbox), messages, [&](qint64 total) {
                if (current < 0)
                    return;
                progress.Step = TTransferStep::Advance;
                progress.WireDone = total - starts[current];
                // The message's headers and line breaks count too; the file's own bytes follow them.
                if (progress.WireTotal > 0 && progress.BytesTotal > 0)
                    progress.BytesDone =
                        std::min(progress.BytesTotal, qint64(double(progress.BytesTotal) * progress.WireDone /
                                                             progress.WireTotal));
                Report(progress);
                ThrowIfCancelled(QStringLiteral("The upload of \"%1\" was cancelled before it was stored.")
                                     .arg(progress.Name));
            });
            if (!result.ok())
                throw EStorageError::Refused(QStringLiteral("The IMAP server refused to store %1 in \"%2\"")
                                                 .arg(Quoted(batch), FolderPath(mailbox)),
                                             result.text());
            end();
            stored += qsizetype(batch.size());
        }
    } catch (const EStowboxError& e) {
        if (stored == 0 && e.Kind() == TErrorKind::ekCancelled)
            throw EStorageError(count < 2 ? e.Message()
                                          : QStringLiteral("The upload was cancelled; no file was stored."),
                                TErrorKind::ekCancelled);
        if (count < 2 || stored == 0)
            throw;
        QString report = e.Message();
        for (qsizetype i = 0; i < count; ++i) {
            const QString name = names.isEmpty() ? QFileInfo(paths[i]).fileName() : names[i];
            report += i < stored ? QStringLiteral("\n%1: stored in \"%2\"").arg(name, FolderPath(mailbox))
                                 : QStringLiteral("\n%1: not stored").arg(name);
        }
        throw EStorageError(report, e.Kind(), e.ServerText());
    }
}
