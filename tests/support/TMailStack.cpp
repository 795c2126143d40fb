/*
 * Turns the mail stack's env settings into what tests work with: an endpoint, a configured storage
 * engine and encrypted messages. Required is the gate: it skips when the variable is unset, then
 * parses the settings, then probes the IMAPS port, so a stack it returns has accepted a TCP
 * connection. ConfigureEngine and ComposeStoredMessage both use LocalStackPassphrase; the two must
 * agree for the engine to read messages placed by a test.
 */
#include "TMailStack.h"
#include "LocalStackSettings.h"

#include "MailStackEnv.h"
#include "crypto/TBlowfish.h"
#include "crypto/TSha1.h"
#include "storage/UGMailStorage.h"
#include "storage/mime/TStoredMessageComposer.h"

#include <QBuffer>
#include <QFile>
#include <QTcpSocket>

#include <cstdio>
#include <cstdlib>

QMap<QString, QString> TMailStack::ReadEnvironment() {
    return ReadMailStackEnv();
}

std::optional<TMailStack> TMailStack::FromEnvironment() {
    const QMap<QString, QString> env = ReadEnvironment();
    TMailStack stack;
    stack.Host = env.value(QStringLiteral("MAILSTACK_HOST"));
    // toUShort gives 0 for a missing key, for text that is no number and for values above 65535,
    // so "70000" counts as no port at all.
    stack.ImapsPort = env.value(QStringLiteral("MAILSTACK_IMAPS_PORT")).toUShort();
    stack.ImapPort = env.value(QStringLiteral("MAILSTACK_IMAP_PORT")).toUShort();
    stack.SubmissionPort = env.value(QStringLiteral("MAILSTACK_SUBMISSION_PORT")).toUShort();
    stack.CaFile = env.value(QStringLiteral("MAILSTACK_CA_FILE"));
    stack.User1 = env.value(QStringLiteral("MAILSTACK_USER1"));
    stack.Password1 = env.value(QStringLiteral("MAILSTACK_PASS1"));
    stack.User2 = env.value(QStringLiteral("MAILSTACK_USER2"));
    stack.Password2 = env.value(QStringLiteral("MAILSTACK_PASS2"));
    // Just these three decide whether there is a stack. The other ports, the CA file, the
    // passwords and the second user may still be empty or 0 in the result.
    if (stack.Host.isEmpty() || stack.ImapsPort == 0 || stack.User1.isEmpty())
        return std::nullopt;
    return stack;
}

std::optional<TMailStack> TMailStack::Required(QString& problem) {
    const QString file = qEnvironmentVariable("STOWBOX_MAILSTACK_ENV");
    if (file.isEmpty())
        Skip(QStringLiteral("STOWBOX_MAILSTACK_ENV is not set; scripts/test starts the mail stack"));
    std::optional<TMailStack> stack = FromEnvironment();
    if (!stack) {
        problem =
            QStringLiteral("STOWBOX_MAILSTACK_ENV names %1, which is no readable mail stack env file with "
                           "host, ports and accounts")
                .arg(file);
        return std::nullopt;
    }
    // Tests the TCP connection alone, for up to 5 seconds; TLS and the login are not tried here.
    QTcpSocket probe;
    probe.connectToHost(stack->Host, stack->ImapsPort);
    if (!probe.waitForConnected(5000)) {
        problem = QStringLiteral("The mail stack of %1 does not answer on %2:%3: %4")
                      .arg(file, stack->Host)
                      .arg(stack->ImapsPort)
                      .arg(probe.errorString());
        return std::nullopt;
    }
    return stack;
}

void TMailStack::Skip(const QString& reason) {
    std::printf("SKIP: %s\n", qPrintable(reason));
    // _Exit runs no destructors or exit handlers and need not flush stdio, so without this the
    // reason could be lost when stdout is a pipe.
    std::fflush(stdout);
    std::_Exit(77);
}

TEndpoint TMailStack::Imaps() const {
    TEndpoint endpoint;
    endpoint.host = Host;
    endpoint.port = ImapsPort;
    endpoint.implicitTls = true;
    endpoint.caFile = CaFile;
    endpoint.connectTimeoutSeconds = 10;
    endpoint.readTimeoutSeconds = 30;
    return endpoint;
}

void TMailStack::ConfigureEngine(TStorageEngine& engine, int user) const {
    // Any number other than 1 selects the second account.
    const QString& name = user == 1 ? User1 : User2;
    const QString& password = user == 1 ? Password1 : Password2;
    TStorageOptions options;
    options.CaFile = CaFile;
    options.DeliveryTimeout = 60;
    options.ContainerPassphrase = LocalStackPassphrase; // as the window's settings have it
    engine.SetOptions(options);
    engine.Configure(false, true, Host, name, password, Host, name, password, ImapsPort, SubmissionPort,
                     true);
}

QByteArray ComposeStoredMessage(const QString& user, const QString& fileName, const QByteArray& plain) {
    TBlowfish cipher;
    cipher.InitFromPassphrase<TSha1>(LocalStackPassphrase);
    TStoredMessageComposer composer(user, fileName, plain.size());
    // QBuffer takes a pointer to a non-const array, hence the copy of plain.
    QByteArray source = plain;
    QBuffer input(&source);
    input.open(QIODevice::ReadOnly);
    QByteArray message;
    // The first callback encrypts in place, with data as both source and target; the second
    // gathers the composed output in message.
    composer.write(
        input, [&](char* data, qsizetype length) { cipher.EncryptCbc(data, data, length); },
        [&](const char* data, qsizetype length) { message.append(data, length); });
    return message;
}
