/*
 * Loads the connection settings of the test mail stack from a file of KEY=VALUE lines and turns
 * down an incomplete set, so a caller gets either a usable stack or nothing.
 */
#include "BenchMailStack.h"

#include <QFile>
#include <QMap>

std::optional<TBenchMailStack> TBenchMailStack::FromEnvironment() {
    QFile file(qEnvironmentVariable("STOWBOX_MAILSTACK_ENV"));
    if (file.fileName().isEmpty() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QMap<QString, QString> env;
    for (const QByteArray& line : file.readAll().split('\n')) {
        // Splits at the first '=', so "KEY=a=b" keeps "a=b" as its value. Lines without '=' or
        // with nothing before it are skipped.
        const qsizetype eq = line.indexOf('=');
        if (eq > 0)
            env.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1).trimmed()));
    }
    TBenchMailStack stack;
    stack.Host = env.value(QStringLiteral("MAILSTACK_HOST"));
    stack.ImapsPort = env.value(QStringLiteral("MAILSTACK_IMAPS_PORT")).toUShort();
    stack.SubmissionPort = env.value(QStringLiteral("MAILSTACK_SUBMISSION_PORT")).toUShort();
    stack.CaFile = env.value(QStringLiteral("MAILSTACK_CA_FILE"));
    stack.User = env.value(QStringLiteral("MAILSTACK_USER1"));
    stack.Password = env.value(QStringLiteral("MAILSTACK_PASS1"));
    // A missing or malformed port has become 0 in toUShort, so this catches it too.
    if (stack.Host.isEmpty() || stack.ImapsPort == 0 || stack.SubmissionPort == 0 || stack.User.isEmpty())
        return std::nullopt;
    return stack;
}
