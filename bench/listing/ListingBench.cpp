// Listing a folder of stored files with ListFiles against one python imaplib session that
// fetches the same headers and structures in a single FETCH, on the mail stack scripts/bench
// starts: the time (best of the runs, each side in the same invocation) and the peak memory of
// one listing in a process of its own.
//
// Then the same folder listed warm from the listing cache: unchanged, and after another client
// added 100 files and deleted 100, each against the cold listing, with the warm listing's peak
// memory against the cold one's.
//
//   bench_listing [files[,files...]] [runs]   defaults: 2000,50000 files, best of 3 runs
//   bench_listing --peak-rss FILES [CACHEDIR] (the child) prints "peak_rss_kib=A listed=B"

#include "BenchFiles.h"
#include "BenchMailbox.h"
#include "storage/UGMailStorage.h"
#include "storage/imap/TImapClient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <stdexcept>

namespace {

// One folder per size, so each run finds its folder filled from the last one.
QString Folder(int files) {
    return QStringLiteral("bench-%1").arg(files);
}

// The full mailbox path, as a plain IMAP client has to name it. The engine's ListFiles gets the
// bare Folder name instead, so the two must not be swapped.
QString Mailbox(int files) {
    return QLatin1String(TStorageEngine::RootMailbox) + QLatin1Char('/') + Folder(files);
}

// Returns how many messages had to be appended. Name and size depend on the index alone, so a
// folder from an earlier run has the same content: index 200 is "file 00200.dat" with 100 + 7400 %
// 5000 = 2500 bytes.
int Fill(const TBenchAccount& account, int files) {
    return FillMailbox(account, Mailbox(files), files, [](int index) {
        return TBenchFile{QStringLiteral("file %1.dat").arg(index, 5, 10, QLatin1Char('0')),
                          100 + (index * 37) % 5000};
    });
}

// Files another client adds and deletes between warm listings.
constexpr int Changes = 100;

// Only hands the engine its settings. Connecting and logging in belong to the listing that
// follows, and main's output counts them there. An empty cacheDir is used for the cold listings.
void Login(TStorageEngine& engine, const TBenchAccount& account, const QString& cacheDir = QString()) {
    TStorageOptions options;
    options.CaFile = account.CaFile;
    options.ListingCacheDir = cacheDir;
    engine.SetOptions(options);
    engine.Configure(false, true, account.Host, account.User, account.Password, account.Host, QString(),
                     QString(), account.ImapsPort, account.SubmissionPort, true);
}

// Returns the fastest of the runs, all made with one engine that has no cache directory. listed
// receives the count of the last run, for main to check.
double ListSeconds(const TBenchAccount& account, int files, int runs, qsizetype& listed) {
    TStorageEngine engine;
    Login(engine, account);
    double best = std::numeric_limits<double>::infinity();
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        const TFileInfos infos = engine.ListFiles(Folder(files));
        // Read while infos is still alive, so freeing the list is not part of the time.
        best = std::min(best, double(timer.nsecsElapsed()) / 1e9);
        listed = infos.size();
    }
    return best;
}

// Another client deletes the folder's oldest Changes messages and appends Changes new ones, so it
// still holds `files`.
void ChangeFolder(const TBenchAccount& account, int files, int round) {
    // A connection of its own, so the engine under test learns of the changes only from the
    // server, as it would with a real second client.
    TImapClient imap;
    TEndpoint endpoint;
    endpoint.host = account.Host;
    endpoint.port = account.ImapsPort;
    endpoint.caFile = account.CaFile;
    imap.setEndpoint(endpoint);
    if (!imap.connectAndLogin(account.User, account.Password) || !imap.select(Mailbox(files)).ok())
        throw std::runtime_error("the changing client cannot open the folder");
    // Servers need not report search hits in order. IMAP hands out UIDs in ascending order, so
    // after sorting, the lowest ones belong to the oldest messages.
    imap.uidSearch(TImapCommand("ALL"));
    QList<quint32> uids = imap.searchResult();
    std::sort(uids.begin(), uids.end());
    QByteArrayList oldest;
    for (qsizetype i = 0; i < std::min<qsizetype>(Changes, uids.size()); ++i)
        oldest << QByteArray::number(uids[i]);
    // The UIDs become one comma-separated set, such as "17,18,19", so one STORE and one EXPUNGE
    // cover them all.
    const QByteArray set = oldest.join(',');
    // The messages must be flagged before UID EXPUNGE can remove them, and the || keeps that
    // order. Giving the set to the expunge leaves other messages flagged as deleted alone; .SILENT
    // spares the server's flag replies.
    if (!imap.uidStore(set, "+FLAGS.SILENT", "(\\Deleted)").ok() || !imap.uidExpunge(set).ok())
        throw std::runtime_error("the changing client cannot delete");
    // All new messages travel as literals of a single APPEND command instead of one command each.
    // The round is part of the name, so rounds do not repeat names: round 2, message 5 is "changed
    // 2-5.dat" with 135 bytes.
    TImapCommand append("APPEND");
    append.mailbox(Mailbox(files));
    for (int i = 0; i < Changes; ++i)
        append.literal(StoredFileMessage(
            account.User, {QStringLiteral("changed %1-%2.dat").arg(round).arg(i), 100 + 7 * i}));
    if (!imap.execute(append, TImapClient::Needs::Authenticated).ok())
        throw std::runtime_error("the changing client cannot append");
    imap.close();
}

// Best times in seconds of listings that start from a filled cache.
struct TWarm {
    double Unchanged = 0;
    double Changed = 0;
};

// Listings from a primed cache: best of runs unchanged, then best of runs after each change.
TWarm WarmSeconds(const TBenchAccount& account, int files, int runs, const QString& cacheDir) {
    // One engine makes the priming listing and all timed ones. The priming listing is not timed;
    // it fills cacheDir, and its count is checked so that the later times do not rest on an
    // incomplete cache.
    TStorageEngine engine;
    Login(engine, account, cacheDir);
    if (engine.ListFiles(Folder(files)).size() != files)
        throw std::runtime_error("the priming listing lacks files");
    // Starts at infinity instead of the struct's zeros, which no measured time could undercut.
    TWarm best{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
    const auto timed = [&](double& into) {
        QElapsedTimer timer;
        timer.start();
        const qsizetype listed = engine.ListFiles(Folder(files)).size();
        into = std::min(into, double(timer.nsecsElapsed()) / 1e9);
        // A listing that is fast because it misses files must not count, so a wrong number ends
        // the benchmark.
        if (listed != files)
            throw std::runtime_error("a warm listing lacks files");
    };
    // These runs have to come before the first ChangeFolder, while the folder still matches the
    // primed cache.
    for (int run = 0; run < runs; ++run)
        timed(best.Unchanged);
    for (int run = 0; run < runs; ++run) {
        // Changed anew before each timed listing, because the listing before it has already taken
        // in the previous change. The change itself is outside the timing.
        ChangeFolder(account, files, run);
        timed(best.Changed);
    }
    return best;
}

// The child: one listing, holding its result when the peak is read; with a cache directory, warm
// from the cache the last warm listing left.
int RunPeakRss(const QStringList& args) {
    // args[0] is the program and args[1] the --peak-rss switch, so the file count is args[2]. The
    // cache directory may be missing; value(3) then gives an empty string and the listing is cold.
    const auto account = TBenchAccount::FromEnvironment(2);
    if (!account || args.size() < 3)
        return 2;
    try {
        TStorageEngine engine;
        Login(engine, *account, args.value(3));
        const TFileInfos infos = engine.ListFiles(Folder(args[2].toInt()));
        std::printf("peak_rss_kib=%ld listed=%lld\n", PeakRssKib(), qlonglong(infos.size()));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}

// Starts this same program again, because a process's peak never falls: measured here, a listing
// would also show the memory of everything done before it. Throws when the child fails or takes
// more than ten minutes.
long ChildPeakRss(int files, qsizetype& listed, const QString& cacheDir = QString()) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList arguments{QStringLiteral("--peak-rss"), QString::number(files)};
    if (!cacheDir.isEmpty())
        arguments << cacheDir;
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForFinished(600000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        throw std::runtime_error("the child listing the folder failed");
    long peak = -1;
    // The child prints a line such as "peak_rss_kib=51200 listed=2000"; 13 and 7 are the lengths
    // of the two prefixes. Without a listed field the caller's count stays as it was, 0 in main,
    // and fails the check there.
    for (const QByteArray& field : child.readAllStandardOutput().trimmed().split(' ')) {
        if (field.startsWith("peak_rss_kib="))
            peak = field.mid(13).toLong();
        else if (field.startsWith("listed="))
            listed = field.mid(7).toLongLong();
    }
    return peak;
}

// What the python script reports: its time, the number of messages it fetched and its peak memory.
struct TReference {
    double Seconds = 0;
    qsizetype Fetched = 0;
    long PeakRssKib = -1;
};

TReference Reference(const TBenchAccount& account, int files, int runs) {
    QProcess python;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Passed in the environment rather than as an argument, since arguments show up in the process
    // list.
    environment.insert(QStringLiteral("BENCH_IMAP_PASSWORD"), account.Password);
    python.setProcessEnvironment(environment);
    python.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    python.start(QStringLiteral("python3"), {QStringLiteral(BENCH_SOURCE_DIR "/imaplib_fetch.py"),
                                             account.Host, QString::number(account.ImapsPort), account.CaFile,
                                             account.User, Mailbox(files), QString::number(runs)});
    if (!python.waitForFinished(600000) || python.exitStatus() != QProcess::NormalExit ||
        python.exitCode() != 0)
        throw std::runtime_error("the python imaplib reference failed");
    // Expects exactly three words: seconds, messages fetched and peak KiB, for example "1.25 2000
    // 30000". A count that does not parse becomes 0 and fails main's comparison with the number of
    // files.
    const QList<QByteArray> words = python.readAllStandardOutput().trimmed().split(' ');
    if (words.size() != 3)
        throw std::runtime_error("the python imaplib reference printed no time");
    return {words[0].toDouble(), words[1].toLongLong(), words[2].toLong()};
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Checked before anything else, because the switch stands where the list of sizes is expected
    // and would be refused as a size.
    if (args.value(1) == u"--peak-rss")
        return RunPeakRss(args);
    QList<int> sizes;
    for (const QString& size : args.value(1, QStringLiteral("2000,50000")).split(QLatin1Char(',')))
        sizes << size.toInt();
    const int runs = args.size() > 2 ? args[2].toInt() : 3;
    // Text that is not a number becomes 0 in the list, so this also catches misspelt sizes.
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
            // The cold measurements come first, on the folder as filled; WarmSeconds then replaces
            // messages in it.
            const double ours = ListSeconds(*account, files, runs, listed);
            const TReference reference = Reference(*account, files, runs);
            const long rss = ChildPeakRss(files, childListed);
            // A fresh directory for each size, so no size starts from another's cache. It must
            // live until the warm child below has read it.
            const QTemporaryDir cache;
            const TWarm warm = WarmSeconds(*account, files, runs, cache.path());
            qsizetype warmListed = 0;
            // Has to follow WarmSeconds, whose last listing left the cache this child starts from.
            const long warmRss = ChildPeakRss(files, warmListed, cache.path());
            // The times and peaks compare only if each side saw the whole folder, so one wrong
            // count ends the benchmark without a RESULT line.
            if (listed != files || childListed != files || warmListed != files ||
                reference.Fetched != files) {
                std::fprintf(stderr, "listed %lld (child %lld) and fetched %lld of %d messages\n",
                             qlonglong(listed), qlonglong(childListed), qlonglong(reference.Fetched), files);
                return 1;
            }
            // Our time over python's, so lower is better: 1.7 s against 2.0 s gives 0.85.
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
            // QString::arg replaces each occurrence of %1, so the file count ends up in all four
            // names, as in list_time_ratio_2000.
            result += QStringLiteral(" list_time_ratio_%1=%2 list_rss_kib_%1=%3 ref_rss_kib_%1=%4")
                          .arg(files)
                          .arg(ratio, 0, 'f', 2)
                          .arg(rss)
                          .arg(reference.PeakRssKib);
            std::printf("%d files: warm, unchanged %.3f s (ratio %.3f), after %d added and %d deleted "
                        "%.3f s (ratio %.3f), peak %ld KiB (ratio %.2f to cold)\n",
                        files, warm.Unchanged, warm.Unchanged / ours, Changes, Changes, warm.Changed,
                        warm.Changed / ours, warmRss, double(warmRss) / rss);
            std::fflush(stdout);
            // The keys without a file count take their values from the last size given, so the
            // order of the sizes on the command line matters.
            if (files == sizes.last())
                result += QStringLiteral(" list_rss_kib=%1 list_rss_ratio=%2 warm_ms=%3 warm_ratio=%4 "
                                         "changed_ms=%5 changed_ratio=%6 warm_rss_kib=%7 warm_rss_ratio=%8")
                              .arg(rss)
                              .arg(double(rss) / reference.PeakRssKib, 0, 'f', 2)
                              .arg(warm.Unchanged * 1000, 0, 'f', 1)
                              .arg(warm.Unchanged / ours, 0, 'f', 3)
                              .arg(warm.Changed * 1000, 0, 'f', 1)
                              .arg(warm.Changed / ours, 0, 'f', 3)
                              .arg(warmRss)
                              .arg(double(warmRss) / rss, 0, 'f', 2);
        }
        // Unlike the other keys without a count, this one is the worst ratio over all sizes.
        std::printf("%s list_time_ratio=%.2f\n", qPrintable(result), worst);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_listing: %s\n", e.what());
        return 1;
    }
}
