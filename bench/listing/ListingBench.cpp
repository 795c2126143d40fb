// Listing a folder of stored files with ListFiles against one python imaplib session that
// fetches the same headers and structures in a single FETCH, on the mail stack scripts/bench
// starts: the time (best of the runs, each side in the same invocation) and the peak memory of
// one listing in a process of its own.
//
//   bench_listing [files[,files...]] [runs]   defaults: 2000,50000 files, best of 3 runs
//   bench_listing --peak-rss FILES            (the child) prints "peak_rss_kib=A listed=B"

#include "BenchFiles.h"
#include "BenchMailbox.h"
#include "storage/UGMailStorage.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <cstdio>
#include <limits>
#include <stdexcept>

namespace {

// One folder per size, so each run finds its folder filled from the last one.
QString Folder(int files) {
    return QStringLiteral("bench-%1").arg(files);
}

QString Mailbox(int files) {
    return QLatin1String(TStorageEngine::RootMailbox) + QLatin1Char('/') + Folder(files);
}

int Fill(const TBenchAccount& account, int files) {
    return FillMailbox(account, Mailbox(files), files, [](int index) {
        return TBenchFile{QStringLiteral("file %1.dat").arg(index, 5, 10, QLatin1Char('0')),
                          100 + (index * 37) % 5000};
    });
}

void Login(TStorageEngine& engine, const TBenchAccount& account) {
    TStorageOptions options;
    options.CaFile = account.CaFile;
    engine.SetOptions(options);
    engine.Configure(false, true, account.Host, account.User, account.Password, account.Host, QString(),
                     QString(), account.ImapsPort, account.SubmissionPort, true);
}

double ListSeconds(const TBenchAccount& account, int files, int runs, qsizetype& listed) {
    TStorageEngine engine;
    Login(engine, account);
    double best = std::numeric_limits<double>::infinity();
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        const TFileInfos infos = engine.ListFiles(Folder(files));
        best = std::min(best, double(timer.nsecsElapsed()) / 1e9);
        listed = infos.size();
    }
    return best;
}

// The child: one listing, holding its result when the peak is read.
int RunPeakRss(const QStringList& args) {
    const auto account = TBenchAccount::FromEnvironment(2);
    if (!account || args.size() != 3)
        return 2;
    try {
        TStorageEngine engine;
        Login(engine, *account);
        const TFileInfos infos = engine.ListFiles(Folder(args[2].toInt()));
        std::printf("peak_rss_kib=%ld listed=%lld\n", PeakRssKib(), qlonglong(infos.size()));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}

long ChildPeakRss(int files, qsizetype& listed) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--peak-rss"), QString::number(files)});
    if (!child.waitForFinished(600000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        throw std::runtime_error("the child listing the folder failed");
    long peak = -1;
    for (const QByteArray& field : child.readAllStandardOutput().trimmed().split(' ')) {
        if (field.startsWith("peak_rss_kib="))
            peak = field.mid(13).toLong();
        else if (field.startsWith("listed="))
            listed = field.mid(7).toLongLong();
    }
    return peak;
}

struct TReference {
    double Seconds = 0;
    qsizetype Fetched = 0;
    long PeakRssKib = -1;
};

TReference Reference(const TBenchAccount& account, int files, int runs) {
    QProcess python;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("BENCH_IMAP_PASSWORD"), account.Password);
    python.setProcessEnvironment(environment);
    python.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    python.start(QStringLiteral("python3"), {QStringLiteral(BENCH_SOURCE_DIR "/imaplib_fetch.py"),
                                             account.Host, QString::number(account.ImapsPort), account.CaFile,
                                             account.User, Mailbox(files), QString::number(runs)});
    if (!python.waitForFinished(600000) || python.exitStatus() != QProcess::NormalExit ||
        python.exitCode() != 0)
        throw std::runtime_error("the python imaplib reference failed");
    const QList<QByteArray> words = python.readAllStandardOutput().trimmed().split(' ');
    if (words.size() != 3)
        throw std::runtime_error("the python imaplib reference printed no time");
    return {words[0].toDouble(), words[1].toLongLong(), words[2].toLong()};
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == u"--peak-rss")
        return RunPeakRss(args);
    QList<int> sizes;
    for (const QString& size : args.value(1, QStringLiteral("2000,50000")).split(QLatin1Char(',')))
        sizes << size.toInt();
    const int runs = args.size() > 2 ? args[2].toInt() : 3;
    if (sizes.contains(0) || runs <= 0) {
        std::fprintf(stderr, "usage: bench_listing [files[,files...]] [runs]\n");
        return 2;
    }
    const auto account = TBenchAccount::FromEnvironment(2);
    if (!account) {
        std::fprintf(stderr,
                     "bench_listing: no mail stack (STOWBOX_MAILSTACK_ENV); run it through scripts/bench\n");
        return 2;
    }
    try {
        QString result = QStringLiteral("RESULT");
        double worst = 0;
        for (const int files : sizes) {
            QElapsedTimer timer;
            timer.start();
            const int appended = Fill(*account, files);
            std::printf("%s holds %d stored-file messages (%d appended in %.2f s)\n",
                        qPrintable(Mailbox(files)), files, appended, double(timer.nsecsElapsed()) / 1e9);
            std::fflush(stdout);

            qsizetype listed = 0, childListed = 0;
            const double ours = ListSeconds(*account, files, runs, listed);
            const TReference reference = Reference(*account, files, runs);
            const long rss = ChildPeakRss(files, childListed);
            if (listed != files || childListed != files || reference.Fetched != files) {
                std::fprintf(stderr, "listed %lld (child %lld) and fetched %lld of %d messages\n",
                             qlonglong(listed), qlonglong(childListed), qlonglong(reference.Fetched), files);
                return 1;
            }
            const double ratio = ours / reference.Seconds;
            worst = std::max(worst, ratio);
            std::printf(
                "%d files: ListFiles (connect, login, select, search, fetch, parse) %.3f s, peak %ld KiB\n",
                files, ours, rss);
            std::printf(
                "%d files: python3 imaplib (connect, login, select, one fetch)    %.3f s, peak %ld KiB\n",
                files, reference.Seconds, reference.PeakRssKib);
            std::printf("%d files: time ratio %.2f, memory ratio %.2f (best of %d runs)\n", files, ratio,
                        double(rss) / reference.PeakRssKib, runs);
            std::fflush(stdout);
            result += QStringLiteral(" list_time_ratio_%1=%2 list_rss_kib_%1=%3 ref_rss_kib_%1=%4")
                          .arg(files)
                          .arg(ratio, 0, 'f', 2)
                          .arg(rss)
                          .arg(reference.PeakRssKib);
            if (files == sizes.last())
                result += QStringLiteral(" list_rss_kib=%1 list_rss_ratio=%2")
                              .arg(rss)
                              .arg(double(rss) / reference.PeakRssKib, 0, 'f', 2);
        }
        std::printf("%s list_time_ratio=%.2f\n", qPrintable(result), worst);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_listing: %s\n", e.what());
        return 1;
    }
}
