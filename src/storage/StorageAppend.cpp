// Uploads by APPEND: each file's message, or its chunk messages, the same bytes the SMTP path
// sends, are written straight into the folder's mailbox; nothing passes through Inbox and no SMTP
// connection is opened.
#include "crypto/ContainerFormat2.h"
#include "storage/EStorageError.h"
#include "storage/TFileMessages.h"
#include "storage/UGMailStorage.h"
#include "storage/mime/TStoredMessageComposer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <memory>
#include <optional>
#include <vector>

namespace {

// Small files go several to a command where MULTIAPPEND is offered; a large one goes alone, so a
// cancel or a refusal costs at most one such batch.
constexpr qsizetype MostMessagesPerAppend = 100;
constexpr qint64 MostBytesPerAppend = 16 * 1024 * 1024;

// One file opened and laid out as its messages under the limit: one, or a chunk set.
struct TAppendedFile {
    TAppendedFile(const QString& path, const QString& name, const QString& user,
                  const TStorageOptions& options, qint64 limit,
                  const TFileMessages::TBoundaryMaker& newBoundary)
        : Name(name), File(path) {
        // A file of 4 GiB or more is a chunk set, each chunk its own container below that.
        if (!File.open(QIODevice::ReadOnly))
            throw EStorageError(QStringLiteral("Cannot read \"%1\": %2")
                                    .arg(QDir::toNativeSeparators(path), File.errorString()),
                                TErrorKind::ekLocalFile);
        Messages.emplace(File, name, user, options, limit, newBoundary);
    }

    QString Name;
    QFile File;
    std::optional<TFileMessages> Messages;
    int Index = 0; // in the run's list of files
};

// One message of a command: message Index of File.
struct TAppendedPart {
    TAppendedFile* File;
    int Index;
    qint64 Size;
};

qint64 ContainerBytes(qint64 plainBytes, const TStorageOptions& options) {
    return options.ContainerFormat == 2 ? ContainerFormat2::ContainerSize(plainBytes) : plainBytes;
}

// RFC 7889 section 4 and Dovecot's [LIMIT]; a server without either code may still say so in words.
bool SaysTooLarge(const TImapResult& result) {
    const TImapResponse& reply = result.tagged;
    if (reply.code == "TOOBIG" || reply.code == "LIMIT")
        return true;
    if (!reply.code.isEmpty())
        return false;
    static const QRegularExpression words(QStringLiteral("too (large|big|long)|\\bsize\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
    return words.match(QString::fromUtf8(reply.text)).hasMatch();
}

QString Quoted(const QList<TAppendedPart>& parts) {
    QStringList names;
    const TAppendedFile* last = nullptr;
    for (const TAppendedPart& part : parts) {
        if (part.File != last)
            names << QStringLiteral("\"%1\"").arg(part.File->Name);
        last = part.File;
    }
    return names.join(QStringLiteral(", "));
}

} // namespace

// RFC 3501 section 6.3.11, RFC 3502 for several messages at once.
void TGmailStorageImpl::AppendFiles(const QStringList& paths, const QStringList& names,
                                    const QString& mailbox) {
    const qsizetype count = paths.size();
    const bool several = FImap.hasCapability("MULTIAPPEND");
    const TMessageLimit limit = TMessageLimit::Effective(FOptions.MaxMessageSize, 0, FImap.appendLimit());
    qint64 limitBytes = limit.Bytes;
    qint64 refused = 0;    // the message a server that named no limit refused as too large
    bool retrying = false; // the round being stored again in smaller messages
    qsizetype stored = 0;
    bool partial = false; // some chunks of files[stored] are stored
    TTransferProgress progress;
    progress.Phase = TTransferPhase::Sending;
    progress.FileCount = int(count);
    const auto nameOf = [&](qsizetype k) {
        return names.isEmpty() ? QFileInfo(paths[k]).fileName() : names[k];
    };
    try {
        while (stored < count) {
            // Files of one message several to a round; a chunk set alone.
            std::vector<std::unique_ptr<TAppendedFile>> files;
            qint64 batchBytes = 0;
            for (qsizetype k = stored; k < count; ++k) {
                const QString name = nameOf(k);
                ThrowIfCancelled(
                    QStringLiteral("The upload of \"%1\" was cancelled before it was sent.").arg(name));
                std::unique_ptr<TAppendedFile> file;
                try {
                    file = std::make_unique<TAppendedFile>(paths[k], name, FAccount.ImapUser, FOptions,
                                                           limitBytes, [this] { return NewBoundary(); });
                    file->Index = int(k);
                } catch (...) {
                    // The files before it are stored first; the next round reports this one.
                    if (!files.empty())
                        break;
                    throw;
                }
                const bool alone = file->Messages->Plan().Chunked();
                const qint64 size = file->Messages->MessageSize(1);
                if (!files.empty() && (alone || batchBytes + size > MostBytesPerAppend))
                    break;
                batchBytes += size;
                files.push_back(std::move(file));
                if (alone || !several || qsizetype(files.size()) >= MostMessagesPerAppend)
                    break;
            }
            QList<TAppendedPart> parts;
            for (const auto& file : files)
                for (int index = 1; index <= file->Messages->Count(); ++index)
                    parts.append({file.get(), index, file->Messages->MessageSize(index)});

            const auto end = [&] {
                progress.Step = TTransferStep::End;
                progress.BytesDone = progress.BytesTotal;
                Report(progress);
            };
            const auto endsFile = [](const TAppendedPart& part) {
                return part.Index == part.File->Messages->Count();
            };
            bool again = false;
            for (qsizetype sent = 0; sent < parts.size();) {
                QList<TAppendedPart> command;
                qint64 bytes = 0;
                for (qsizetype i = sent; i < parts.size(); ++i) {
                    if (!command.isEmpty() && (!several || command.size() >= MostMessagesPerAppend ||
                                               bytes + parts[i].Size > MostBytesPerAppend))
                        break;
                    command << parts[i];
                    bytes += parts[i].Size;
                }
                // Begin and End bracket each file in turn; the last one ends when the server took it.
                qsizetype current = -1;
                qint64 pieceOffset = 0;
                qint64 pieceLength = 0;
                QList<qint64> starts; // where each message begins among the command's literal bytes
                QList<TImapAppendMessage> messages;
                qint64 start = 0;
                for (qsizetype i = 0; i < command.size(); ++i) {
                    starts << start;
                    start += command[i].Size;
                    messages.append({{}, command[i].Size, [&, i](QIODevice& sink) {
                                         if (i > 0 && endsFile(command[i - 1]))
                                             end();
                                         current = i;
                                         const TAppendedPart& part = command[i];
                                         TFileMessages& file = *part.File->Messages;
                                         const TStoredMessageComposer composer = file.Compose(part.Index);
                                         if (composer.messageSize() != part.Size)
                                             throw EStorageError(
                                                 QStringLiteral("The message for \"%1\" came out at another "
                                                                "size than announced.")
                                                     .arg(part.File->Name),
                                                 TErrorKind::ekInternal);
                                         pieceOffset = file.Offset(part.Index);
                                         pieceLength = file.Length(part.Index);
                                         progress.WireDone = 0;
                                         progress.WireTotal = 4 * ((composer.containerSize() + 2) / 3);
                                         if (part.Index == 1) {
                                             progress.Step = TTransferStep::Begin;
                                             progress.FileIndex = part.File->Index;
                                             progress.Name = part.File->Name;
                                             progress.BytesDone = 0;
                                             progress.BytesTotal = file.FileSize();
                                             // Begin tells the whole file's wire bytes, as the SMTP path
                                             // does.
                                             const qint64 wireTotal = progress.WireTotal;
                                             progress.WireTotal =
                                                 4 * ((ContainerBytes(file.FileSize(), FOptions) + 2) / 3);
                                             Report(progress);
                                             progress.WireTotal = wireTotal;
                                         }
                                         file.Write(composer, part.Index, sink);
                                     }});
                }
                // Runs after each piece went out; a cancel thrown here drops the connection
                // mid-command, so the server stores none of the command's messages.
                const TImapResult result =
                    FImap.appendMessages(WireName(mailbox), messages, [&](qint64 total) {
                        if (current < 0)
                            return;
                        progress.Step = TTransferStep::Advance;
                        progress.WireDone = total - starts[current];
                        // The message's headers and line breaks count too; the file's own bytes follow them.
                        if (progress.WireTotal > 0 && progress.BytesTotal > 0)
                            progress.BytesDone =
                                std::min(progress.BytesTotal,
                                         pieceOffset + std::min(pieceLength, qint64(double(pieceLength) *
                                                                                    progress.WireDone /
                                                                                    progress.WireTotal)));
                        Report(progress);
                        ThrowIfCancelled(
                            QStringLiteral("The upload of \"%1\" was cancelled before it was stored.")
                                .arg(progress.Name));
                    });
                if (!result.ok()) {
                    // A server that named no limit refused a message as too large: the round goes
                    // once more, in messages of half the largest one it was sent.
                    if (SaysTooLarge(result) && !limit.Limited() && refused == 0 && sent == 0) {
                        for (const TAppendedPart& part : command)
                            refused = std::max(refused, part.Size);
                        limitBytes = refused / 2;
                        again = true;
                        break;
                    }
                    throw EStorageError::Refused(
                        QStringLiteral("The IMAP server refused to store %1 in \"%2\"")
                            .arg(Quoted(command), FolderPath(mailbox)),
                        result.text());
                }
                sent += command.size();
                partial = !endsFile(command.last());
                if (endsFile(command.last()))
                    end();
                for (const TAppendedPart& part : command)
                    if (endsFile(part))
                        ++stored;
            }
            retrying = again;
        }
    } catch (const EStowboxError& e) {
        if (stored == 0 && !partial && e.Kind() == TErrorKind::ekCancelled)
            throw EStorageError(count < 2 ? e.Message()
                                          : QStringLiteral("The upload was cancelled; no file was stored."),
                                TErrorKind::ekCancelled);
        QString report = e.Message();
        if (retrying)
            report +=
                QStringLiteral("\n(The server refused a message of %1 bytes as too large without having "
                               "named a limit; storing it again in messages of at most %2 bytes failed "
                               "too. Set MaxMessageSize to a size the server takes.)")
                    .arg(refused)
                    .arg(limitBytes);
        if (count < 2 && partial)
            report += QStringLiteral("\nOnly some of its chunks were stored; delete the incomplete file and "
                                     "upload it again.");
        if (count >= 2 && (stored > 0 || partial)) {
            for (qsizetype i = 0; i < count; ++i) {
                const QString name = nameOf(i);
                if (i < stored)
                    report += QStringLiteral("\n%1: stored in \"%2\"").arg(name, FolderPath(mailbox));
                else if (i == stored && partial)
                    report +=
                        QStringLiteral("\n%1: only some of its chunks were stored; delete the incomplete "
                                       "file and upload it again")
                            .arg(name);
                else
                    report += QStringLiteral("\n%1: not stored").arg(name);
            }
        }
        if (report == e.Message())
            throw;
        throw EStorageError(report, e.Kind(), e.ServerText());
    }
}
