/*
 * Prepares an IMAP mailbox with a wanted number of stored-file messages, so that a benchmark has
 * something to list. FromEnvironment supplies the account, and FillMailbox logs in with it, finds
 * out how many messages are there and appends the rest. Each appended message is a made-up
 * delivery trace followed by what StoredFileMessage composes in memory. Failed steps surface as
 * exceptions through Fail, while TFolderCleanup swallows them because it works in a destructor.
 */
#include "BenchMailbox.h"

#include "MailStackEnv.h"
#include "storage/UGMailStorage.h"
#include "storage/imap/TImapClient.h"
#include "storage/mime/TStoredMessageComposer.h"

#include <QBuffer>
#include <QFile>
#include <QMap>

#include <stdexcept>

namespace {

[[noreturn]] void Fail(const QString& what, const TImapResult& result) {
    throw std::runtime_error((what + QStringLiteral(": ") + QString::fromUtf8(result.text())).toStdString());
}

// The fields Postfix and Dovecot's LMTP put in front of a message they deliver, as the stack
// writes them: a listing of a real folder meets them in every message.
QByteArray DeliveryTrace(const QString& user, int index) {
    const QByteArray address = user.toUtf8();
    // Adding the index to a fixed base gives the messages of a mailbox different queue ids, while
    // a given index gets the same id in any run.
    const QByteArray id = QByteArray::number(0x4D53A741E3LL + index, 16).toUpper();
    return "Return-Path: <" + address + ">\r\nDelivered-To: " + address +
           "\r\nReceived: from localhost\r\n\tby vm with LMTP\r\n\tid r9sRBVx+Imv/QgAAg+zDdQ\r\n"
           "\t(envelope-from <" +
           address + ">)\r\n\tfor <" + address +
           ">; Wed, 16 Dec 2026 12:04:44 +0000\r\nReceived: from vm (localhost [127.0.0.1])\r\n"
           "\tby localhost (Postfix) with ESMTPSA id " +
           id + "\r\n\tfor <" + address + ">; Wed, 16 Dec 2026 12:04:34 +0000 (UTC)\r\n";
}

} // namespace

std::optional<TBenchAccount> TBenchAccount::FromEnvironment(int user) {
    const QMap<QString, QString> env = ReadMailStackEnv();
    TBenchAccount account;
    account.Host = env.value(QStringLiteral("MAILSTACK_HOST"));
    account.ImapsPort = env.value(QStringLiteral("MAILSTACK_IMAPS_PORT")).toUShort();
    account.SubmissionPort = env.value(QStringLiteral("MAILSTACK_SUBMISSION_PORT")).toUShort();
    account.CaFile = env.value(QStringLiteral("MAILSTACK_CA_FILE"));
    account.User = env.value(QStringLiteral("MAILSTACK_USER%1").arg(user));
    account.Password = env.value(QStringLiteral("MAILSTACK_PASS%1").arg(user));
    // toUShort yields 0 for a missing, malformed or too large port, so the test for zero covers
    // all three. The CA file and the password are not checked here.
    if (account.Host.isEmpty() || account.ImapsPort == 0 || account.SubmissionPort == 0 ||
        account.User.isEmpty())
        return std::nullopt;
    return account;
}

QByteArray StoredFileMessage(const QString& user, const TBenchFile& file) {
    // Filler of the right length stands for the file's content, and the empty callback below
    // leaves it unencrypted. The whole file and its message are held in memory, so the size should
    // stay modest.
    QByteArray plain(file.Size, 'x');
    QBuffer source(&plain);
    source.open(QIODevice::ReadOnly);
    const TStoredMessageComposer composer(user, file.Name, plain.size());
    QByteArray message;
    QBuffer sink(&message);
    sink.open(QIODevice::WriteOnly);
    composer.write(
        source, [](char*, qsizetype) {}, sink);
    return message;
}

int FillMailbox(const TBenchAccount& account, const QString& mailbox, int files,
                const std::function<TBenchFile(int index)>& file) {
    TImapClient imap;
    TEndpoint endpoint;
    endpoint.host = account.Host;
    endpoint.port = account.ImapsPort;
    endpoint.caFile = account.CaFile;
    imap.setEndpoint(endpoint);
    if (!imap.connectAndLogin(account.User, account.Password))
        Fail(QStringLiteral("the stack refused the login of ") + account.User, imap.loginResult());
    // The root too, so the window's login finds it selectable.
    imap.create(QLatin1String(TStorageEngine::RootMailbox));
    // Counts the messages that can stay; -1 means the mailbox has to be created, either because it
    // could not be selected or because it was just deleted.
    int held = 0;
    if (imap.select(mailbox).ok()) {
        held = int(imap.exists());
        // Only the number is compared, not the content, so file(i) must describe the same file
        // whenever a mailbox is reused. With an equal number nothing is appended.
        if (held > files) {
            // Deleting the selected mailbox is not for every server: leave it first.
            imap.select(QStringLiteral("INBOX"));
            if (const TImapResult result = imap.deleteMailbox(mailbox); !result.ok())
                Fail(QStringLiteral("cannot delete ") + mailbox, result);
            held = -1;
        }
    } else {
        held = -1;
    }
    if (held < 0) {
        if (const TImapResult result = imap.create(mailbox); !result.ok())
            Fail(QStringLiteral("cannot create ") + mailbox, result);
        held = 0;
    }
    // RFC 3502 MULTIAPPEND: the server commits (and syncs) once per command, not once per message.
    constexpr int Batch = 100;
    const bool multi = imap.hasCapability("MULTIAPPEND");
    // The inner loop advances start, so each command continues where the last one ended. With 120
    // held and 250 wanted, MULTIAPPEND sends 120 to 219 and then 220 to 249; without it, each
    // message gets a command of its own.
    for (int start = held; start < files;) {
        TImapCommand append("APPEND");
        append.mailbox(mailbox);
        const int end = multi ? std::min(files, start + Batch) : start + 1;
        for (; start < end; ++start)
            append.literal(DeliveryTrace(account.User, start) + StoredFileMessage(account.User, file(start)));
        // APPEND names its mailbox, so being logged in is enough; a mailbox created just above has
        // not been selected.
        if (const TImapResult result = imap.execute(append, TImapClient::Needs::Authenticated); !result.ok())
            Fail(QStringLiteral("APPEND to ") + mailbox + QStringLiteral(" failed"), result);
    }
    imap.close();
    return files - held;
}

TFolderCleanup::~TFolderCleanup() {
    // An exception leaving a destructor would end the program, and this one may already be running
    // because another exception is unwinding the stack.
    try {
        Engine.DeleteFolder(Folder);
    } catch (...) {
        // What the run left on the stack does not change its figures.
    }
}
