#pragma once

#include "storage/TStorageEngine.h"
#include "storage/net/TEndpoint.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <optional>

// The private mail stack that scripts/test started, as its env file describes it
// (STOWBOX_MAILSTACK_ENV). Tests that need it skip when it is absent.
struct TMailStack {
    QString Host;
    quint16 ImapsPort = 0;
    quint16 ImapPort = 0;
    quint16 SubmissionPort = 0;
    QString CaFile;
    QString User1, Password1; // alice
    QString User2, Password2; // bob

    static std::optional<TMailStack> FromEnvironment();
    // For the tests that need the stack, in initTestCase. Without STOWBOX_MAILSTACK_ENV the test
    // program ends at once with CTest's skip code (77; QSKIP there would pass with no case run).
    // With one that names no usable stack (no such file, keys missing, nothing listening) it
    // returns nothing and problem says why, so the test fails instead of passing.
    static std::optional<TMailStack> Required(QString& problem);
    // Ends the test program at once with CTest's skip code, saying why on stdout.
    [[noreturn]] static void Skip(const QString& reason);
    // The env file's KEY=VALUE lines as they are; empty without a stack.
    static QMap<QString, QString> ReadEnvironment();

    // IMAP over implicit TLS, trusting the stack's CA, with short time-outs for tests.
    TEndpoint Imaps() const;
    // The engine as the window sets it up for user 1 (alice) or 2 (bob): IMAP over implicit TLS,
    // submission with STARTTLS and the same login, the stack's CA trusted, the stack's pass phrase.
    void ConfigureEngine(TStorageEngine& engine, int user) const;
};

// A stored-file message as the upload sends it, the file's bytes encrypted with the local
// stack's pass phrase (format 1); for placing files with APPEND.
QByteArray ComposeStoredMessage(const QString& user, const QString& fileName, const QByteArray& plain);
