/*
 * Runs a mail server stack for a benchmark by calling an external script, one process per install,
 * start, stop or env request. Construction clears away what an earlier run left, looks for a free
 * base port, starts the stack and keeps the settings the script prints, which Value then reads.
 * Destruction stops the stack before deleting its directory, so a failed stop keeps the logs.
 */
#include "TBenchMailStack.h"

#include "MailStackEnv.h"
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>

#include <cstdio>
#include <stdexcept>

namespace {

const QString Script = QStringLiteral(STOWBOX_SOURCE_DIR "/scripts/mailstack");

// Runs scripts/mailstack; its output is shown only when it fails.
QByteArray Mailstack(const QStringList& args, int basePort = 0, bool mustSucceed = true) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (basePort > 0)
        environment.insert(QStringLiteral("MAILSTACK_BASE_PORT"), QString::number(basePort));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(Script, args);
    // Waits up to five minutes, then kills the script. The second wait lets the killed process end
    // before its output is read.
    const bool finished = process.waitForFinished(300000);
    if (!finished)
        process.kill();
    process.waitForFinished();
    const QByteArray output = process.readAll();
    if (mustSucceed && (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0))
        throw std::runtime_error(QStringLiteral("mailstack %1 failed:\n%2")
                                     .arg(args.join(u' '), QString::fromLocal8Bit(output))
                                     .toStdString());
    return output;
}

// Tries to listen on the port; the server closes again on return, so the answer holds only for
// that moment.
bool PortFree(int port) {
    QTcpServer server;
    return server.listen(QHostAddress::LocalHost, quint16(port));
}

// The stack takes base+993, base+143 and base+587.
int FreeBasePort(int first) {
    // Tries ten bases, 100 apart: from 20000 it probes 20993, 20143 and 20587, then goes on to
    // 20100.
    for (int base = first; base < first + 1000; base += 100) {
        if (PortFree(base + 993) && PortFree(base + 143) && PortFree(base + 587))
            return base;
    }
    throw std::runtime_error(
        QStringLiteral("no free ports for a mail stack from base %1").arg(first).toStdString());
}

} // namespace

TBenchMailStack::TBenchMailStack(const QString& directory, int firstBasePort) : FDirectory(directory) {
    if (!QFileInfo::exists(QStringLiteral("/usr/sbin/dovecot")) ||
        !QFileInfo::exists(QStringLiteral("/usr/sbin/postfix")))
        Mailstack({QStringLiteral("install")});
    // A stack a crashed run left behind would hold the directory and its ports.
    Mailstack({QStringLiteral("stop"), FDirectory});
    QDir(FDirectory).removeRecursively();
    const int base = FreeBasePort(firstBasePort);
    std::printf("mail stack: %s, base port %d\n", qPrintable(FDirectory), base);
    std::fflush(stdout);
    try {
        Mailstack({QStringLiteral("start"), FDirectory}, base);
        FEnv = ParseMailStackEnv(Mailstack({QStringLiteral("env"), FDirectory}));
    } catch (...) {
        // The destructor does not run when the constructor throws, so a half-started stack is
        // stopped here. Failure is tolerated so it cannot replace the original error.
        Mailstack({QStringLiteral("stop"), FDirectory}, 0, false);
        throw;
    }
}

TBenchMailStack::~TBenchMailStack() {
    try {
        Mailstack({QStringLiteral("stop"), FDirectory});
        QDir(FDirectory).removeRecursively();
    } catch (const std::exception& e) {
        // Leave the directory for a look at its logs.
        std::fprintf(stderr, "%s\n", e.what());
    }
}
