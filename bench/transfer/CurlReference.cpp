/*
 * Runs curl as a yardstick for the benchmark's own transfers and measures how long the command
 * takes. The constructor writes the login file that later runs read. Send and FetchSection only
 * build the arguments of their transfer; Run adds the shared options, waits for the process and
 * turns a failure into an exception carrying curl's message.
 */
#include "CurlReference.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <stdexcept>

TCurlReference::TCurlReference(const TBenchAccount& stack, const QString& workDir)
    : m_stack(stack), m_netrc(QDir(workDir).filePath(QStringLiteral("curl.netrc"))) {
    QFile file(m_netrc);
    // The order matters: the file is limited to its owner before the password goes into it. The
    // flush brings a write error to light here, where it can still be thrown, and not when the
    // file is closed.
    if (!file.open(QIODevice::WriteOnly) ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(QStringLiteral("machine %1 login %2 password %3\n")
                       .arg(m_stack.Host, m_stack.User, m_stack.Password)
                       .toUtf8()) < 0 ||
        !file.flush())
        throw std::runtime_error("cannot write curl's netrc file in " + workDir.toStdString());
}

QString TCurlReference::Program() {
    return QStandardPaths::findExecutable(QStringLiteral("curl"));
}

double TCurlReference::Send(const QString& messagePath) const {
    // With --ssl-reqd curl gives up if the server offers no STARTTLS, so the login is not sent in
    // the clear. The path after the port is the host name curl gives in its greeting.
    return Run({QStringLiteral("--url"),
                QStringLiteral("smtp://%1:%2/localhost").arg(m_stack.Host).arg(m_stack.SubmissionPort),
                QStringLiteral("--ssl-reqd"), QStringLiteral("--mail-from"), m_stack.User,
                QStringLiteral("--mail-rcpt"), m_stack.User, QStringLiteral("--upload-file"), messagePath});
}

double TCurlReference::FetchSection(quint32 uid, const QByteArray& section, const QString& outPath) const {
    // The URL picks out one part of one message: uid 7 and section 2 end it in
    // INBOX;UID=7;SECTION=2.
    return Run({QStringLiteral("--url"),
                QStringLiteral("imaps://%1:%2/INBOX;UID=%3;SECTION=%4")
                    .arg(m_stack.Host)
                    .arg(m_stack.ImapsPort)
                    .arg(uid)
                    .arg(QString::fromLatin1(section)),
                QStringLiteral("--output"), outPath});
}

double TCurlReference::Run(const QStringList& arguments) const {
    // -q first: no curlrc of the user's changes the transfer.
    const QStringList common{QStringLiteral("-q"),
                             QStringLiteral("--silent"),
                             QStringLiteral("--show-error"),
                             QStringLiteral("--noproxy"),
                             QStringLiteral("*"),
                             QStringLiteral("--connect-timeout"),
                             QStringLiteral("10"),
                             QStringLiteral("--max-time"),
                             QStringLiteral("900"),
                             QStringLiteral("--cacert"),
                             m_stack.CaFile,
                             QStringLiteral("--netrc-file"),
                             m_netrc};
    QProcess curl;
    curl.setProcessChannelMode(QProcess::SeparateChannels);
    // Standard output is discarded, and standard error stays on its own channel to supply the text
    // of the exception.
    curl.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    // Started before the process, so the figure includes curl's startup, connection, TLS handshake
    // and login as well as the transfer.
    timer.start();
    curl.start(Program(), common + arguments);
    // Waits without a limit of its own; the --max-time of 900 seconds above is what ends a stalled
    // transfer.
    const bool finished = curl.waitForFinished(-1);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (!finished || curl.exitStatus() != QProcess::NormalExit || curl.exitCode() != 0)
        throw std::runtime_error("curl failed (exit " + std::to_string(curl.exitCode()) +
                                 "): " + curl.readAllStandardError().trimmed().toStdString());
    return seconds;
}
