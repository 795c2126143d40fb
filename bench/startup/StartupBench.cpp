// What a command costs before it does anything: `stowbox-cli ls` of an empty folder (start, read
// the settings, connect, verify the certificate, log in, select, search) against curl listing the
// same mailbox over IMAPS with the same CA file. Runs alternate; the medians count.
//
//   bench_startup [runs]        default 9

#include "BenchMailbox.h"
#include "settings/UConfig.h"
#include "storage/UGMailStorage.h"
#include "storage/imap/TImapClient.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace {

// Ends the run by exception, so the temporary directory and the mailbox are cleaned up on the way
// to main, which prints the message and returns 1.
[[noreturn]] void Fail(const QString& message) {
    throw std::runtime_error(message.toStdString());
}

// Seconds from start to exit of the program; it must end with 0 within a minute.
double TimeRun(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment) {
    // Output is discarded, so showing it costs neither program time; standard error is kept apart
    // for the failure message.
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    const bool finished = process.waitForFinished(60000);
    // Read before the exit status is examined, so only the program's own run is timed.
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        // After a timeout the program is still running; it has to be gone before its error text is
        // collected.
        process.kill();
        process.waitForFinished();
        Fail(QStringLiteral("%1 failed: %2").arg(program, QString::fromUtf8(process.readAllStandardError())));
    }
    return seconds;
}

// Sorts its own copy, so the caller's list keeps its order. Nine values give the fifth; an even
// number gives the upper of the middle two, such as the fifth of eight. The list must not be
// empty, which main ensures by refusing runs below 1.
double Median(QList<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The permissions are narrowed to the owner before the text is written, so the password is never
// in a file others can read. The order of the || terms matters.
void WritePrivate(const QString& path, const QByteArray& text) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(text) != text.size())
        Fail(QStringLiteral("cannot write %1").arg(path));
}

int Run(const TBenchAccount& stack, int runs) {
    QTemporaryDir dir;
    if (!dir.isValid())
        Fail(QStringLiteral("cannot make a temporary directory"));
    // The process id keeps benchmarks running at the same time on one stack out of each other's
    // folders.
    const QString folder = QStringLiteral("bench-startup-%1").arg(QCoreApplication::applicationPid());
    const QString mailbox = TStorageEngine::ToMailboxName(folder);
    // Zero files: the call is made for the mailbox itself, which both programs are to find empty.
    FillMailbox(stack, mailbox, 0, [](int) { return TBenchFile(); });
    // Deletes the mailbox however Run is left, also when a timed program fails. It logs in with a
    // client of its own and reports an exception instead of passing it on, since one leaving a
    // destructor would end the program. Stack is a reference, so the account must outlive this
    // object.
    struct TRemoveFolder {
        const TBenchAccount& Stack;
        QString Mailbox;
        ~TRemoveFolder() {
            TImapClient imap;
            TEndpoint endpoint;
            endpoint.host = Stack.Host;
            endpoint.port = Stack.ImapsPort;
            endpoint.caFile = Stack.CaFile;
            imap.setEndpoint(endpoint);
            try {
                if (imap.connectAndLogin(Stack.User, Stack.Password))
                    imap.deleteMailbox(Mailbox);
                imap.close();
            } catch (const std::exception& e) {
                std::fprintf(stderr, "removing %s failed: %s\n", qPrintable(Mailbox), e.what());
            }
        }
    } removeFolder{stack, mailbox};

    const QString settings = dir.filePath(QStringLiteral("settings.conf"));
    {
        // The inner block ends this object's life before stowbox-cli is started on the same
        // settings file.
        TConfig config(settings);
        config.SetImapServer(stack.Host);
        config.SetImapPort(stack.ImapsPort);
        config.SetImapSSL(true);
        config.SetCaFile(stack.CaFile);
        config.SetSMTPServer(stack.Host);
        config.SetSMTPPort(stack.SubmissionPort);
    }
    // curl reads the login from this file and stowbox-cli gets the password from the environment,
    // so it appears in neither command line.
    const QString netrc = dir.filePath(QStringLiteral("curl.netrc"));
    WritePrivate(netrc, QStringLiteral("machine %1 login %2 password %3\n")
                            .arg(stack.Host, stack.User, stack.Password)
                            .toUtf8());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("STOWBOX_PASSWORD"), stack.Password);

    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    const QStringList ours = {QStringLiteral("--config"), settings, QStringLiteral("--user"), stack.User,
                              QStringLiteral("ls"),       folder};
    // -q first: no curlrc of the user's changes the run.
    const QStringList reference = {
        QStringLiteral("-q"),
        QStringLiteral("--silent"),
        QStringLiteral("--show-error"),
        QStringLiteral("--noproxy"),
        QStringLiteral("*"),
        QStringLiteral("--cacert"),
        stack.CaFile,
        QStringLiteral("--netrc-file"),
        netrc,
        QStringLiteral("--url"),
        QStringLiteral("imaps://%1:%2/%3").arg(stack.Host).arg(stack.ImapsPort).arg(mailbox),
        QStringLiteral("--request"),
        QStringLiteral("UID SEARCH ALL")};
    // One of each first, unmeasured: files and libraries in the page cache for both.
    TimeRun(QStringLiteral(STOWBOX_CLI_PATH), ours, environment);
    TimeRun(curl, reference, environment);
    QList<double> ourTimes, curlTimes;
    // Taking turns spreads a slow spell of the machine or server over both sides.
    for (int run = 0; run < runs; ++run) {
        ourTimes << TimeRun(QStringLiteral(STOWBOX_CLI_PATH), ours, environment);
        curlTimes << TimeRun(curl, reference, environment);
    }
    const double ourMedian = Median(ourTimes), curlMedian = Median(curlTimes);
    std::printf("start-up, median of %d alternating runs:\n", runs);
    std::printf("  stowbox-cli ls of an empty folder      %7.1f ms\n", ourMedian * 1000);
    std::printf("  curl, UID SEARCH of it over IMAPS      %7.1f ms\n", curlMedian * 1000);
    // Above 1 means stowbox-cli is slower: 45 ms against curl's 30 ms gives 1.500.
    std::printf("RESULT startup_ratio=%.3f startup_ms=%.1f curl_startup_ms=%.1f\n", ourMedian / curlMedian,
                ourMedian * 1000, curlMedian * 1000);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 9;
    // Text that is not a number parses to 0 and is refused as well. Exit code 2 stands for a
    // benchmark that could not begin, 1 for one that failed on the way.
    if (runs <= 0) {
        std::fprintf(stderr, "usage: bench_startup [runs]\n");
        return 2;
    }
    const auto stack = TBenchAccount::FromEnvironment(1);
    if (!stack) {
        std::fprintf(stderr, "bench_startup needs the mail stack: run it through scripts/bench, or set "
                             "STOWBOX_MAILSTACK_ENV to a stack's env file\n");
        return 2;
    }
    // Checked before Run creates anything on the server; Run looks curl up again and uses the path
    // without a further check.
    if (QStandardPaths::findExecutable(QStringLiteral("curl")).isEmpty()) {
        std::fprintf(stderr, "bench_startup needs the curl command\n");
        return 2;
    }
    try {
        return Run(*stack, runs);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
