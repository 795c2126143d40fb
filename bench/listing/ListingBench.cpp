// Listing a folder of stored files with ListFiles against one python imaplib session that
// fetches the same headers and structures in a single FETCH, on the mail stack scripts/bench starts.
//
//   bench_listing [files] [runs]     defaults: 2000 files, best of 5 runs

#include "BenchMailbox.h"
#include "storage/UGMailStorage.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <cstdio>
#include <limits>

namespace {

const QString Folder = QStringLiteral("bench");
const QString Mailbox = QStringLiteral("_SB/bench");

void Fill(const TBenchAccount& account, int files) {
    FillMailbox(account, Mailbox, files, [](int index) {
        return TBenchFile{QStringLiteral("file %1.dat").arg(index, 4, 10, QLatin1Char('0')),
                          100 + (index * 37) % 5000};
    });
}

double ListSeconds(const TBenchAccount& account, int runs, qsizetype& listed) {
    TStorageEngine engine;
    TStorageOptions options;
    options.CaFile = account.CaFile;
    engine.SetOptions(options);
    engine.Configure(false, true, account.Host, account.User, account.Password, account.Host, QString(),
                     QString(), account.ImapsPort, account.SubmissionPort, true);
    double best = std::numeric_limits<double>::infinity();
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        const TFileInfos files = engine.ListFiles(Folder);
        best = std::min(best, double(timer.nsecsElapsed()) / 1e9);
        listed = files.size();
    }
    return best;
}

double ReferenceSeconds(const TBenchAccount& account, int runs, qsizetype& fetched) {
    QProcess python;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("BENCH_IMAP_PASSWORD"), account.Password);
    python.setProcessEnvironment(environment);
    python.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    python.start(QStringLiteral("python3"), {QStringLiteral(BENCH_SOURCE_DIR "/imaplib_fetch.py"),
                                             account.Host, QString::number(account.ImapsPort), account.CaFile,
                                             account.User, Mailbox, QString::number(runs)});
    if (!python.waitForFinished(600000) || python.exitStatus() != QProcess::NormalExit ||
        python.exitCode() != 0)
        throw std::runtime_error("the python imaplib reference failed");
    const QList<QByteArray> words = python.readAllStandardOutput().trimmed().split(' ');
    if (words.size() != 2)
        throw std::runtime_error("the python imaplib reference printed no time");
    fetched = words[1].toLongLong();
    return words[0].toDouble();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int files = argc > 1 ? QByteArray(argv[1]).toInt() : 2000;
    const int runs = argc > 2 ? QByteArray(argv[2]).toInt() : 5;
    if (files <= 0 || runs <= 0) {
        std::fprintf(stderr, "usage: bench_listing [files] [runs]\n");
        return 2;
    }
    const auto account = TBenchAccount::FromEnvironment(2);
    if (!account) {
        std::fprintf(stderr,
                     "bench_listing: no mail stack (STOWBOX_MAILSTACK_ENV); run it through scripts/bench\n");
        return 2;
    }
    try {
        QElapsedTimer timer;
        timer.start();
        Fill(*account, files);
        std::printf("filled %s with %d stored-file messages by APPEND in %.2f s\n", qPrintable(Mailbox),
                    files, double(timer.nsecsElapsed()) / 1e9);

        qsizetype listed = 0, fetched = 0;
        const double ours = ListSeconds(*account, runs, listed);
        const double reference = ReferenceSeconds(*account, runs, fetched);
        if (listed != files || fetched != files) {
            std::fprintf(stderr, "listed %lld and fetched %lld of %d messages\n", qlonglong(listed),
                         qlonglong(fetched), files);
            return 1;
        }
        std::printf("ListFiles (connect, login, select, search, fetch, parse): %.3f s  best of %d\n", ours,
                    runs);
        std::printf("python3 imaplib (connect, login, select, one fetch):      %.3f s  best of %d\n",
                    reference, runs);
        std::printf("RESULT list_time_ratio=%.2f files=%d\n", ours / reference, files);
        std::fflush(stdout);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_listing: %s\n", e.what());
        return 1;
    }
}
