// Uploads: each file is mailed to the account itself over SMTP, encrypted and encoded while it
// is sent, and the delivered message is then moved from Inbox into the folder.
#include "crypto/Container.h"
#include "storage/EStorageError.h"
#include "storage/TDeliveryFinder.h"
#include "storage/TFileMessages.h"
#include "storage/UGMailStorage.h"
#include "storage/imap/BodyStructure.h"
#include "storage/imap/TImapCommand.h"
#include "storage/mime/TStoredMessageComposer.h"
#include "storage/smtp/ESmtpError.h"
#include "storage/smtp/TSmtpClient.h"
#include "storage/smtp/TSmtpDataWriter.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <functional>

struct TGmailStorageImpl::TPendingMove {
    QString FileName;
    QByteArray Boundary; // unique to this upload's message, and plain ASCII the server keeps as it is
    int File = 0;        // the file's place in the list; a file in chunks has a message per chunk
    bool Last = true;    // the file's only or last message
};

namespace {

constexpr int FirstPollPauseMs = 250;
constexpr int LongestPollPauseMs = 2000;

// RFC 3463: 552 also says a mailbox is full (5.2.2), which smaller messages do not mend. Without an
// enhanced code, or with 5.2.3 or 5.3.4, it is the message's size.
bool SaysTooLarge(const QByteArray& reply) {
    static const QRegularExpression enhanced(QStringLiteral("^\\d{3}[ -]([245]\\.\\d{1,3}\\.\\d{1,3})\\b"));
    const QRegularExpressionMatch match = enhanced.match(QString::fromUtf8(reply));
    return !match.hasMatch() || match.captured(1) == u"5.2.3" || match.captured(1) == u"5.3.4";
}

// The SMTP connection of one operation: ended with QUIT and released on every path.
struct TSmtpSession {
    std::unique_ptr<TSmtpClient>& Client;
    ~TSmtpSession() {
        if (Client)
            Client->quit();
        Client.reset();
    }
};

} // namespace

QChar TGmailStorageImpl::UnstorableNameCharacter(const QString& name) {
    // The Subject writes '"' as '?' and '_' as '|', reads ':' as a quote and drops all before '>'.
    for (const QChar c : name) {
        if (c == u':' || c == u'?' || c == u'|' || c == u'>' || c == u'"')
            return c;
    }
    return {};
}

QByteArray TGmailStorageImpl::NewBoundary() const {
    return TStoredMessageComposer::NewBoundary();
}

QStringList TGmailStorageImpl::UploadProblems(const QStringList& paths) {
    QStringList problems;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        const QString shown = QDir::toNativeSeparators(path);
        if (const QChar c = UnstorableNameCharacter(info.fileName()); !c.isNull())
            problems << QStringLiteral("Cannot upload %1: its name contains '%2', which the name of a stored "
                                       "file cannot hold (nor any of : ? | > \"). Rename it first.")
                            .arg(shown, c);
        else if (!info.exists())
            problems << QStringLiteral("Cannot upload %1: there is no such file.").arg(shown);
        else if (info.isDir())
            problems << QStringLiteral("Cannot upload %1: it is a directory.").arg(shown);
        else if (!info.isFile())
            problems << QStringLiteral("Cannot upload %1: it is not a regular file.").arg(shown);
        else if (!info.isReadable())
            problems << QStringLiteral("Cannot upload %1: it is not readable.").arg(shown);
        // Files of 4 GiB and more are stored in chunks, each its own container below that.
    }
    return problems;
}

void TGmailStorageImpl::UploadFiles(const QStringList& paths, const QString& folder,
                                    const QStringList& storedNames) {
    if (const QStringList problems = UploadProblems(paths); !problems.isEmpty())
        throw EStorageError(problems.join(QLatin1Char('\n')), TErrorKind::ekLocalFile);
    if (!storedNames.isEmpty() && storedNames.size() != paths.size())
        throw EStorageError(QStringLiteral("Each file to upload needs one stored name."),
                            TErrorKind::ekInternal);
    ContainerPassphrase(); // into the options the messages are made with, before anything is sent

    TConnectionScope scope(*this);
    // Runs before the scope closes the connection, on every path.
    struct TUploadEnd {
        TGmailStorageImpl& Engine;
        int Count;
        ~TUploadEnd() {
            TTransferProgress end;
            end.Phase = TTransferPhase::Filing;
            end.Step = TTransferStep::Finished;
            end.FileCount = Count;
            Engine.Report(end);
        }
    } uploadEnd{*this, int(paths.size())};

    const QString mailbox = ToMailboxName(folder);
    if (FolderExists(mailbox))
        SelectFolder(mailbox);
    else
        CreateFolder(mailbox);
    if (FOptions.UploadMethod == TUploadMethod::Append)
        return AppendFiles(paths, storedNames, mailbox);

    // Files sent before a later one failed are still filed, and the error says where each one is.
    QList<TPendingMove> pending;
    std::exception_ptr sendError;
    try {
        SendFiles(paths, storedNames, pending);
    } catch (const EStowboxError& e) {
        if (pending.isEmpty() && e.Kind() == TErrorKind::ekCancelled)
            throw EStorageError(paths.size() < 2
                                    ? e.Message()
                                    : QStringLiteral("The upload was cancelled; no file was delivered."),
                                TErrorKind::ekCancelled);
        if (paths.size() < 2 || pending.isEmpty())
            throw;
        sendError = std::current_exception();
    } catch (...) {
        if (paths.size() < 2 || pending.isEmpty())
            throw;
        sendError = std::current_exception();
    }

    const qint64 total = paths.isEmpty() ? 0 : FUploadTotal;
    TTransferProgress filing;
    filing.Phase = TTransferPhase::Filing;
    filing.FileCount = int(pending.size());
    filing.WireDone = total + 100;
    Report(filing);
    QList<TUploadOutcome> outcomes;
    QString problem;
    TErrorKind kind = TErrorKind::ekRefused;
    try {
        problem = MoveDelivered(pending, mailbox, total, outcomes);
    } catch (const std::exception& e) {
        if (paths.size() < 2)
            throw;
        problem = QString::fromUtf8(e.what());
        kind = ErrorKindOf(e);
    }
    filing.Step = TTransferStep::End;
    filing.FileIndex = int(outcomes.size());
    filing.WireDone = total + 200;
    Report(filing);
    if (sendError) {
        try {
            std::rethrow_exception(sendError);
        } catch (const std::exception& e) {
            problem = QString::fromUtf8(e.what());
            kind = ErrorKindOf(e);
        }
    }
    if (problem.isEmpty())
        return;
    if (paths.size() < 2)
        throw EStorageError(problem, kind);
    QString report = problem;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QString name = QFileInfo(paths[i]).fileName();
        // A file in chunks is as far as its least advanced chunk.
        TUploadOutcome outcome = TUploadOutcome::NotSent;
        bool sent = false;
        bool whole = false;
        for (qsizetype j = 0; j < pending.size(); ++j) {
            if (pending[j].File != i)
                continue;
            const TUploadOutcome chunk = j < outcomes.size() ? outcomes[j] : TUploadOutcome::InInbox;
            outcome = !sent || chunk == TUploadOutcome::InInbox ? chunk : outcome;
            sent = true;
            whole = whole || pending[j].Last;
        }
        if (sent && !whole) {
            report +=
                QStringLiteral("\n%1: only some of its chunks were sent; delete the incomplete file and "
                               "upload it again")
                    .arg(name);
            continue;
        }
        switch (outcome) {
        case TUploadOutcome::Stored:
            report += QStringLiteral("\n%1: stored in \"%2\"").arg(name, FolderPath(mailbox));
            break;
        case TUploadOutcome::InInbox:
            report += QStringLiteral("\n%1: delivered, but waiting in Inbox").arg(name);
            break;
        case TUploadOutcome::NotSent:
            report += QStringLiteral("\n%1: not sent").arg(name);
            break;
        }
    }
    throw EStorageError(report, kind);
}

// RFC 5321 section 3.3: one connection, one TLS handshake and one login for the whole list.
void TGmailStorageImpl::SendFiles(const QStringList& paths, const QStringList& names,
                                  QList<TPendingMove>& pending) {
    TSmtpSession session{FSmtp};
    OpenSmtp();
    const qint64 advertised = TMessageLimit::SmtpSize(FSmtp->extensions());
    const TMessageLimit limit = TMessageLimit::Effective(FOptions.MaxMessageSize, advertised);

    TTransferProgress progress;
    progress.Phase = TTransferPhase::Sending;
    progress.FileCount = int(paths.size());
    // The part of the file the message being sent carries: all of it, or one chunk.
    qint64 pieceOffset = 0;
    qint64 pieceLength = 0;
    // Runs after each chunk went out; a cancel thrown here drops the connection before the final ".".
    FSmtp->setProgressHook([this, &progress, &pieceOffset, &pieceLength](qint64 sent) {
        progress.Step = TTransferStep::Advance;
        progress.WireDone = sent;
        // The message's headers and line breaks count too; the file's own bytes follow them.
        if (progress.WireTotal > 0 && progress.BytesTotal > 0)
            progress.BytesDone = std::min(
                progress.BytesTotal,
                pieceOffset + std::min(pieceLength, qint64(double(pieceLength) * sent / progress.WireTotal)));
        Report(progress);
        ThrowIfCancelled(
            QStringLiteral("The upload of \"%1\" was cancelled before it was delivered.").arg(progress.Name));
    });

    const qsizetype count = paths.size();
    for (qsizetype k = 0; k < count; ++k) {
        const QString& path = paths[k];
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw EStorageError(QStringLiteral("Cannot read \"%1\": %2")
                                    .arg(QDir::toNativeSeparators(path), file.errorString()),
                                TErrorKind::ekLocalFile);
        const QString name = names.isEmpty() ? QFileInfo(path).fileName() : names[k];
        ThrowIfCancelled(QStringLiteral("The upload of \"%1\" was cancelled before it was sent.").arg(name));
        const qint64 size = file.size();
        const bool format2 = FOptions.ContainerFormat == 2;

        progress.Step = TTransferStep::Begin;
        progress.FileIndex = int(k);
        progress.Name = name;
        progress.BytesDone = 0;
        progress.BytesTotal = size;
        progress.WireDone = 0;
        progress.WireTotal = 4 * (((format2 ? ContainerFormat2::ContainerSize(size) : size) + 2) / 3);
        Report(progress);

        const qsizetype pendingBefore = pending.size();
        try {
            SendFile(file, name, limit.Bytes, pending, progress, pieceOffset, pieceLength);
        } catch (const ESmtpError& e) {
            // RFC 5321 section 4.5.3.1.10: a server that named no limit refuses one with 552. The
            // file goes once more, in chunks of half the refused message.
            const bool tooLarge = e.replyCode() == 552 && SaysTooLarge(e.reply()) && advertised == 0 &&
                                  pending.size() == pendingBefore && FSmtp &&
                                  FSmtp->state() == TSmtpClient::EState::Ready;
            if (!tooLarge || FLastMessageSize < 2)
                throw;
            const qint64 refused = FLastMessageSize;
            const qint64 retryLimit = refused / 2;
            if (!file.seek(0))
                throw;
            try {
                SendFile(file, name, retryLimit, pending, progress, pieceOffset, pieceLength);
            } catch (const EStowboxError& again) {
                throw EStorageError(
                    QStringLiteral("%1\n(The server refused a message of %2 bytes as too large "
                                   "without having named a limit; sending \"%3\" again in "
                                   "messages of at most %4 bytes failed too. Set MaxMessageSize "
                                   "to a size the server takes.)")
                        .arg(again.Message())
                        .arg(refused)
                        .arg(name)
                        .arg(retryLimit),
                    again.Kind(), again.ServerText());
            }
        }
        progress.Step = TTransferStep::End;
        progress.BytesDone = size;
        Report(progress);
    }
}

void TGmailStorageImpl::SendFile(QFile& file, const QString& name, qint64 limit, QList<TPendingMove>& pending,
                                 TTransferProgress& progress, qint64& pieceOffset, qint64& pieceLength) {
    TFileMessages messages(file, name, FAccount.ImapUser, FOptions, limit, [this] { return NewBoundary(); });
    for (int index = 1; index <= messages.Count(); ++index) {
        pieceOffset = messages.Offset(index);
        pieceLength = messages.Length(index);
        const bool last = index == messages.Count();
        FLastMessageSize = messages.MessageSize(index);
        const TStoredMessageComposer composer = messages.Compose(index);
        progress.WireTotal = 4 * ((composer.containerSize() + 2) / 3);
        FSmtp->sendMessage(FAccount.ImapUser,
                           [&](TSmtpDataWriter& writer) { messages.Write(composer, index, writer); });
        // Only a message the server took is looked for in Inbox.
        pending.append({composer.containerName().chopped(4), composer.boundary(), progress.FileIndex, last});
    }
}

// Opens FSmtp as the account says, with STARTTLS and the login, so a failure shows before any
// message is prepared.
void TGmailStorageImpl::OpenSmtp() {
    FSmtp = std::make_unique<TSmtpClient>(*FFactory);
    if (FTrace) {
        FSmtp->setTraceHook([this](TSmtpClient::EDirection direction, const QByteArray& line) {
            FTrace((direction == TSmtpClient::EDirection::Sent ? QStringLiteral("SMTP C: ")
                                                               : QStringLiteral("SMTP S: ")) +
                   QString::fromUtf8(line));
        });
    }
    TSmtpSettings settings;
    settings.endpoint.host = FAccount.SmtpHost;
    settings.endpoint.port = FAccount.SmtpPort;
    settings.endpoint.implicitTls = false;
    settings.endpoint.caFile = FOptions.CaFile;
    settings.endpoint.connectTimeoutSeconds = FOptions.ConnectTimeout;
    settings.endpoint.readTimeoutSeconds = FOptions.ReadTimeout;
    settings.startTls = FAccount.SmtpTls;
    if (!FAccount.SmtpUser.isEmpty()) {
        settings.userName = FAccount.SmtpUser;
        settings.password = FAccount.SmtpPassword;
    }
    if (!FAccount.SmtpUser.isEmpty() && FAccessTokens) {
        // The token is the account's: a separate SMTP user cannot sign in with it.
        settings.userName = FAccount.ImapUser;
        settings.password.clear();
        SignInWithToken([&](const QByteArray& token) {
            settings.accessToken = token;
            FSmtp->open(settings);
            FSmtp->startSession();
        });
    } else {
        FSmtp->open(settings);
        FSmtp->startSession();
    }
}

TMessageLimit TGmailStorageImpl::MessageLimit() {
    // Uploads by APPEND never meet the SMTP server's limit, only the IMAP server's.
    if (FOptions.UploadMethod == TUploadMethod::Append) {
        TConnectionScope scope(*this);
        return TMessageLimit::Effective(FOptions.MaxMessageSize, 0, FImap.appendLimit());
    }
    TSmtpSession session{FSmtp};
    OpenSmtp();
    return TMessageLimit::Effective(FOptions.MaxMessageSize, TMessageLimit::SmtpSize(FSmtp->extensions()));
}

// Files the batch's delivered messages into the folder: each poll finds all that arrived and
// moves them together; a file whose message does not arrive within the delivery time-out, counted
// from the last arrival, stays in Inbox. Files are moved and reported in list order, so the folder
// lists them in that order too. An outcome per message in outcomes; returns what went wrong, or
// nothing when every one was moved.
QString TGmailStorageImpl::MoveDelivered(const QList<TPendingMove>& pending, const QString& mailbox,
                                         qint64 total, QList<TUploadOutcome>& outcomes) {
    const qsizetype count = pending.size();
    QByteArrayList boundaries;
    for (const TPendingMove& move : pending)
        boundaries << move.Boundary;
    TDeliveryFinder finder(FImap, boundaries);
    // Until a message is answered for, it waits in Inbox; reported counts the answered prefix.
    outcomes = QList<TUploadOutcome>(count, TUploadOutcome::InInbox);
    QList<bool> answered(count, false);
    QList<quint32> uidOf(count, 0); // in Inbox; 0 while not found
    qsizetype reported = 0;
    qsizetype nextToMove = 0;
    // Once nothing more will arrive (last), those still missing are skipped.
    const auto reportAnswered = [&](bool last) {
        for (; reported < count; ++reported) {
            if (!answered[reported]) {
                if (last)
                    continue;
                break;
            }
            TTransferProgress moved;
            moved.Phase = TTransferPhase::Filing;
            moved.Step = TTransferStep::Advance;
            moved.FileIndex = int(reported);
            moved.FileCount = int(count);
            moved.Name = pending[reported].FileName;
            moved.WireDone = total + 150;
            Report(moved);
        }
    };
    // A move gives the folder's copies UIDs in the order of the Inbox UIDs, so one command takes a
    // run of files whose messages arrived in list order; usually all found in a poll.
    const auto moveInOrder = [&](bool last) {
        for (;;) {
            while (last && nextToMove < count && uidOf[nextToMove] == 0)
                ++nextToMove;
            if (nextToMove >= count || uidOf[nextToMove] == 0)
                return;
            const qsizetype first = nextToMove;
            QList<quint32> uids;
            do
                uids << uidOf[nextToMove++];
            while (nextToMove < count && uidOf[nextToMove] > uids.last());
            try {
                MoveMessages(TDeliveryFinder::UidSet(uids), QStringLiteral("INBOX"), mailbox, [&] {
                    for (qsizetype i = first; i < nextToMove; ++i)
                        answered[i] = true;
                });
                for (qsizetype i = first; i < nextToMove; ++i)
                    outcomes[i] = TUploadOutcome::Stored;
            } catch (const EStorageError&) {
                // Refused: these stay in Inbox, the others are still filed.
            }
            reportAnswered(false);
        }
    };

    QDeadlineTimer deadline(qint64(FOptions.DeliveryTimeout) * 1000);
    int pause = FirstPollPauseMs;
    while (!finder.AllFound()) {
        const QList<TDeliveryFinder::TFound> found = finder.Poll();
        if (!found.isEmpty()) {
            for (const TDeliveryFinder::TFound& hit : found)
                uidOf[hit.Index] = hit.Uid;
            moveInOrder(false);
            deadline.setRemainingTime(qint64(FOptions.DeliveryTimeout) * 1000);
            pause = FirstPollPauseMs;
            continue;
        }
        if (deadline.hasExpired())
            break;
        finder.Wait(int(std::min<qint64>(pause, deadline.remainingTime())));
        pause = std::min(pause * 2, LongestPollPauseMs);
    }
    moveInOrder(true);
    reportAnswered(true);
    const QList<qsizetype> missing = finder.Missing();
    QStringList left;
    for (qsizetype i = 0; i < count; ++i)
        if (outcomes[i] != TUploadOutcome::Stored)
            left << pending[i].FileName;
    if (!missing.isEmpty())
        return QStringLiteral("\"%1\" did not arrive in Inbox within %2 seconds. These files were sent "
                              "but not moved to \"%3\": %4")
            .arg(pending[missing.first()].FileName)
            .arg(FOptions.DeliveryTimeout)
            .arg(FolderPath(mailbox), left.join(QStringLiteral(", ")));
    if (left.isEmpty())
        return {};
    return QStringLiteral("These files were sent but could not be moved to \"%1\"; they are in Inbox: %2")
        .arg(FolderPath(mailbox), left.join(QStringLiteral(", ")));
}
