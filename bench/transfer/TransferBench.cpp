// Put and get of one file through the engine on the local mail stack, each against the slower of
// two references run on the same data in the same invocation: the container cipher alone, and
// curl moving a message of the same size through the same ports; the put once more in container
// format 2 against curl sending a message of that size. Then the engine's peak memory
// for a small and a large file, each put and got by a child process of its own, and for the large
// one once more in container format 2. Then uploads by APPEND against SMTP: the large file, and
// 1,000 files of 10 KiB in one call. Last, the chunked run below with its defaults; the final
// RESULT line sums up chunks and APPEND.
//
//   bench_transfer [MiB] [runs]                 defaults 256 and 2; the best run of each counts
//   bench_transfer --chunked [MiB] [LIMIT]     defaults 1024 and 25000000: put and get through a
//                                               message limit (in chunks) against one message
//   bench_transfer --small-files [runs]         only the small files (200 and 1,000 of 10 KiB)
//   bench_transfer --peak-rss FILE FOLDER DEST [FORMAT [MAXMESSAGESIZE]]
//                                               (the child) prints "peak_rss_kib=A ready_kib=B"

#include "AppendComparison.h"
#include "BenchFiles.h"
#include "BenchMailbox.h"
#include "CurlReference.h"
#include "SmallFilesBench.h"
#include "crypto/Container.h"
#include "crypto/TBlowfish.h"
#include "crypto/TSha1.h"
#include "storage/TChunkSets.h"
#include "storage/UGMailStorage.h"
#include "storage/imap/TImapClient.h"
#include "storage/imap/TImapCommand.h"
#include "storage/mime/TStoredMessageComposer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <sys/resource.h>

#include <cstdio>
#include <limits>
#include <stdexcept>

namespace {

constexpr qint64 MiB = 1024 * 1024;
constexpr qint64 RssSizesMiB[] = {64, 512};
// A provider's usual limit, and a file that needs dozens of its messages.
constexpr qint64 DefaultChunkedMiB = 1024;
constexpr qint64 DefaultChunkLimit = 25000000;
constexpr int ListedWithinMs = 60000;
constexpr int DeliveredWithinMs = 300000;
constexpr unsigned long PollPauseMs = 20;

const QString Root = QString::fromLatin1(TStorageEngine::RootMailbox);

[[noreturn]] void Fail(const QString& message) {
    throw std::runtime_error(message.toStdString());
}

double Seconds(const QElapsedTimer& timer) {
    return double(timer.nsecsElapsed()) / 1e9;
}

// User and system time of this process so far: how much of a transfer was the engine's own work.
double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void Configure(TStorageEngine& engine, const TBenchAccount& stack, int format = 1,
               qint64 maxMessageSize = 0) {
    TStorageOptions options;
    options.MaxMessageSize = maxMessageSize;
    options.CaFile = stack.CaFile;
    options.ContainerFormat = format;
    options.ContainerSalt = QByteArray(16, '\x21');
    // Argon2id's memory is a one-off of the key derivation; kept small here so that the peak
    // shows what the transfer itself holds.
    options.KeyDerivation = {1, 8 * 1024};
    options.ConnectTimeout = 10;
    options.DeliveryTimeout = DeliveredWithinMs / 1000;
    engine.SetOptions(options);
    engine.Configure(true, true, stack.Host, stack.User, stack.Password, stack.Host, stack.User,
                     stack.Password, stack.ImapsPort, stack.SubmissionPort, true);
}

// The upload as a user sees it: from the call until the folder lists the file. sentSeconds
// receives when the message had been sent and the engine began looking for it in Inbox.
std::shared_ptr<TFileInfo> PutUntilListed(TStorageEngine& engine, const QString& path, const QString& folder,
                                          double* seconds = nullptr, double* sentSeconds = nullptr) {
    const QFileInfo info(path);
    QElapsedTimer timer;
    timer.start();
    // Filing begins once the message was sent.
    engine.SetProgressHook([&](const TTransferProgress& progress) {
        if (sentSeconds && progress.Phase == TTransferPhase::tpFiling &&
            progress.Step == TTransferStep::tsBegin)
            *sentSeconds = Seconds(timer);
    });
    engine.UploadFiles({path}, folder);
    engine.SetProgressHook(nullptr);
    const QDeadlineTimer deadline(ListedWithinMs);
    for (;;) {
        for (const auto& file : engine.ListFiles(folder)) {
            if (file->FileName == info.fileName() && file->Size == info.size()) {
                if (seconds)
                    *seconds = Seconds(timer);
                return file;
            }
        }
        if (deadline.hasExpired())
            Fail(QStringLiteral("%1 was uploaded but never listed in %2").arg(info.fileName(), folder));
        QThread::msleep(PollPauseMs);
    }
}

// A second IMAP session of the benchmark's own: sees the curl message arrive, and removes what
// the run stored.
class TProbe {
public:
    explicit TProbe(const TBenchAccount& stack) {
        TEndpoint endpoint;
        endpoint.host = stack.Host;
        endpoint.port = stack.ImapsPort;
        endpoint.implicitTls = true;
        endpoint.caFile = stack.CaFile;
        endpoint.connectTimeoutSeconds = 10;
        m_imap.setEndpoint(endpoint);
        if (!m_imap.connectAndLogin(stack.User, stack.Password))
            Fail(
                QStringLiteral("IMAP login refused: %1").arg(QString::fromUtf8(m_imap.loginResult().text())));
    }

    bool Exists(const QString& mailbox) { return !m_imap.list(QString(), mailbox).listEntries().isEmpty(); }

    QList<quint32> FindInInbox(const QString& subjectText) {
        if (!m_imap.select(QStringLiteral("INBOX")).ok())
            Fail(QStringLiteral("cannot select INBOX"));
        return Search(subjectText);
    }

    // Polls often enough to time the delivery closely, but with NOOP rather than SELECT, so the
    // server is not kept busy while it delivers.
    quint32 WaitForInbox(const QString& subjectText) {
        const QDeadlineTimer deadline(DeliveredWithinMs);
        QList<quint32> uids = FindInInbox(subjectText);
        while (uids.isEmpty()) {
            if (deadline.hasExpired())
                Fail(QStringLiteral("the message \"%1\" did not arrive in INBOX").arg(subjectText));
            QThread::msleep(PollPauseMs);
            m_imap.noop();
            uids = Search(subjectText);
        }
        return uids.last();
    }

    // Flags and expunges exactly the messages in INBOX whose Subject holds the text.
    void RemoveFromInbox(const QString& subjectText) {
        QByteArrayList set;
        for (const quint32 uid : FindInInbox(subjectText))
            set << QByteArray::number(uid);
        if (set.isEmpty())
            return;
        m_imap.uidStore(set.join(','), "+FLAGS.SILENT", "(\\Deleted)");
        m_imap.uidExpunge(set.join(','));
    }

    void DeleteMailbox(const QString& mailbox) {
        m_imap.select(QStringLiteral("INBOX"));
        m_imap.deleteMailbox(mailbox);
    }

private:
    QList<quint32> Search(const QString& subjectText) {
        m_imap.uidSearch(TImapCommand().atom("UNDELETED").atom("SUBJECT").string(subjectText.toUtf8()));
        return m_imap.searchResult();
    }

    TImapClient m_imap;
};

// Leaves the account as the run found it, on every path: the messages and the folder it made,
// and the root folder when the run created it and nothing else is in it now.
struct TAccountCleanup {
    TProbe& Probe;
    QString Mailbox;
    QStringList InboxTexts;
    bool RootExisted = true;

    ~TAccountCleanup() {
        try {
            for (const QString& text : InboxTexts)
                Probe.RemoveFromInbox(text);
            Probe.DeleteMailbox(Mailbox);
            if (!RootExisted && !Probe.Exists(Root + QStringLiteral("/*")))
                Probe.DeleteMailbox(Root);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "cleaning up the account failed: %s\n", e.what());
        }
    }
};

// The message the engine sends for a file of this size, under another name, for curl to send.
qint64 WriteReferenceMessage(const QString& plainPath, const QString& name, const QString& user,
                             const QString& messagePath, QString& subject) {
    QFile plain(plainPath), message(messagePath);
    if (!plain.open(QIODevice::ReadOnly) || !message.open(QIODevice::WriteOnly))
        Fail(QStringLiteral("cannot write the reference message %1").arg(messagePath));
    const TStoredMessageComposer composer(user, name, plain.size());
    TBlowfish cipher;
    cipher.InitFromPassphrase<TSha1>(TStorageOptions().ContainerPassphrase);
    composer.write(
        plain, [&cipher](char* data, qsizetype length) { cipher.EncryptCbc(data, data, length); }, message);
    subject = composer.subject();
    return composer.messageSize();
}

// A message of the size the engine sends for the file in container format 2, under another name:
// the attachment's bytes are a pattern, since only their count matters to the transport.
qint64 WriteFormat2SizedMessage(const QString& plainPath, const QString& name, const QString& user,
                                const QString& messagePath) {
    const qint64 plainSize = QFileInfo(plainPath).size();
    const QString filler = messagePath + QStringLiteral(".container");
    if (!WritePatternFile(filler, ContainerSize(2, plainSize)))
        Fail(QStringLiteral("cannot write %1").arg(filler));
    QFile container(filler), message(messagePath);
    if (!container.open(QIODevice::ReadOnly) || !message.open(QIODevice::WriteOnly))
        Fail(QStringLiteral("cannot write the reference message %1").arg(messagePath));
    TStoredMessageComposer composer(user, name, plainSize);
    composer.setContainerSize(ContainerSize(2, plainSize));
    composer.write(
        container, [](char*, qsizetype) {}, message);
    QFile::remove(filler);
    return composer.messageSize();
}

struct TFormat2Put {
    double Put = 0;  // the engine, until listed
    double Curl = 0; // curl, until in INBOX
};

// A put of the file in container format 2 until listed against curl sending a message of the same
// size until it is in INBOX; the best of runs each.
TFormat2Put CompareFormat2Put(const TBenchAccount& stack, TProbe& probe, const TCurlReference& curl,
                              const QString& plain, const QString& refName, const QString& refMessage,
                              const QString& folder, int runs) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    TFormat2Put best{inf, inf};
    TStorageEngine engine;
    Configure(engine, stack, 2);
    for (int run = 1; run <= runs; ++run) {
        std::printf("format 2, run %d of %d\n", run, runs);
        std::fflush(stdout);
        QElapsedTimer timer;
        timer.start();
        curl.Send(refMessage);
        probe.WaitForInbox(refName);
        best.Curl = std::min(best.Curl, Seconds(timer));
        probe.RemoveFromInbox(refName);
        double seconds = 0;
        const auto file = PutUntilListed(engine, plain, folder, &seconds);
        best.Put = std::min(best.Put, seconds);
        engine.DeleteFiles(folder, {file});
    }
    return best;
}

// The child: one put and one get of FILE, then the peak resident memory.
int RunPeakRss(const QStringList& args) {
    const auto stack = TBenchAccount::FromEnvironment(1);
    if (!stack || args.size() < 5 || args.size() > 7)
        return 2;
    try {
        TStorageEngine engine;
        Configure(engine, *stack, args.value(5, QStringLiteral("1")).toInt(),
                  args.value(6, QStringLiteral("0")).toLongLong());
        const long ready = PeakRssKib();
        const auto file = PutUntilListed(engine, args[2], args[3]);
        engine.DownloadFile(*file, args[4]);
        std::printf("peak_rss_kib=%ld ready_kib=%ld\n", PeakRssKib(), ready);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}

struct TPeakRss {
    long PeakKib = -1;
    long ReadyKib = -1;
};

TPeakRss MeasurePeakRss(const QString& path, const QString& folder, const QString& dest, int format = 1,
                        qint64 maxMessageSize = 0) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--peak-rss"), path, folder, dest, QString::number(format),
                 QString::number(maxMessageSize)});
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        Fail(QStringLiteral("the child putting and getting %1 failed").arg(path));
    TPeakRss rss;
    for (const QByteArray& field : child.readAllStandardOutput().trimmed().split(' ')) {
        if (field.startsWith("peak_rss_kib="))
            rss.PeakKib = field.mid(13).toLong();
        else if (field.startsWith("ready_kib="))
            rss.ReadyKib = field.mid(10).toLong();
    }
    if (rss.PeakKib <= 0)
        Fail(QStringLiteral("the child reported no peak memory"));
    if (!SameContent(path, dest))
        Fail(QStringLiteral("the child's download of %1 differs from the file").arg(path));
    return rss;
}

void Remove(const QStringList& paths) {
    for (const QString& path : paths)
        QFile::remove(path);
}

constexpr int SmallFileCounts[] = {200, 1000};

// Put and get of many small files, each count against its smtplib reference; returns the RESULT
// keys: those of 1,000 files as small_*, those of 200 as small200_*.
QString RunAllSmallFiles(const TBenchAccount& stack, TStorageEngine& engine, const QString& folder,
                         const QString& workDir, const QString& tag, int runs) {
    QString keys;
    std::printf("\n");
    for (const int files : SmallFileCounts) {
        const TSmallFilesResult r = RunSmallFiles(stack, engine, folder, workDir, tag, files, runs);
        const double put = r.PutSeconds * 1000 / files, get = r.GetSeconds * 1000 / files,
                     ref = r.ReferenceSeconds * 1000 / files;
        std::printf("small files  %4d of 10 KiB, best of %d: put %.2f ms per file (until filed), get %.2f ms "
                    "per file; smtplib until in INBOX %.2f ms per file; put ratio %.3f\n",
                    files, runs, put, get, ref, put / ref);
        const QString prefix = files == 1000 ? QStringLiteral("small") : QStringLiteral("small%1").arg(files);
        keys += QStringLiteral(" %1_put_ms_per_file=%2 %1_get_ms_per_file=%3 %1_put_ratio=%4")
                    .arg(prefix)
                    .arg(put, 0, 'f', 2)
                    .arg(get, 0, 'f', 2)
                    .arg(put / ref, 0, 'f', 3);
    }
    return keys;
}

QStringList SmallFileInboxTexts(const QString& tag) {
    QStringList texts;
    for (const int files : SmallFileCounts)
        texts << QStringLiteral("small-%1-%2").arg(files).arg(tag);
    return texts;
}

int RunSmallFilesOnly(const TBenchAccount& stack, int runs) {
    QTemporaryDir dir;
    if (!dir.isValid())
        Fail(QStringLiteral("cannot make a temporary directory"));
    const QString tag = QString::number(QCoreApplication::applicationPid());
    const QString folder = QStringLiteral("bench-small-") + tag;
    TProbe probe(stack);
    TAccountCleanup cleanup{probe, TStorageEngine::ToMailboxName(folder), SmallFileInboxTexts(tag)};
    cleanup.RootExisted = probe.Exists(Root);
    TStorageEngine engine;
    Configure(engine, stack);
    const QString keys = RunAllSmallFiles(stack, engine, folder, dir.path(), tag, runs);
    std::printf("RESULT%s\n", qPrintable(keys));
    return 0;
}

TAppendComparison Run(const TBenchAccount& stack, qint64 sizeMiB, int runs) {
    QTemporaryDir dir;
    if (!dir.isValid())
        Fail(QStringLiteral("cannot make a temporary directory"));
    const qint64 pid = QCoreApplication::applicationPid();
    const QString tag = QStringLiteral("-%1").arg(pid);
    const QString folder = QStringLiteral("bench-transfer") + tag;
    const QString plainName = QStringLiteral("transfer") + tag + QStringLiteral(".bin");
    const QString refName = QStringLiteral("reference") + tag + QStringLiteral(".bin");
    const QString refName2 = QStringLiteral("reference2") + tag + QStringLiteral(".bin");
    const QString plain = dir.filePath(plainName);
    const QString container = dir.filePath(QStringLiteral("container.crp"));
    const QString decrypted = dir.filePath(QStringLiteral("decrypted.bin"));
    const QString refMessage = dir.filePath(QStringLiteral("reference.eml"));
    const QString refMessage2 = dir.filePath(QStringLiteral("reference2.eml"));
    const QString refSection = dir.filePath(QStringLiteral("reference.section"));
    const QString got = dir.filePath(QStringLiteral("got.bin"));
    const QByteArray passphrase = TStorageOptions().ContainerPassphrase;

    const qint64 size = sizeMiB * MiB;
    std::printf("writing the %lld MiB test file and the reference message\n", sizeMiB);
    std::fflush(stdout);
    if (!WritePatternFile(plain, size))
        Fail(QStringLiteral("cannot write the %1 MiB test file").arg(sizeMiB));
    QString refSubject;
    const qint64 messageBytes = WriteReferenceMessage(plain, refName, stack.User, refMessage, refSubject);
    WriteFormat2SizedMessage(plain, refName2, stack.User, refMessage2);
    const qint64 sectionBytes = TStoredMessageComposer::Base64Size(size);

    TProbe probe(stack);
    TAccountCleanup cleanup{probe, TStorageEngine::ToMailboxName(folder),
                            QStringList{plainName, refName, refName2} +
                                SmallFileInboxTexts(QString::number(pid))};
    cleanup.RootExisted = probe.Exists(Root);
    TStorageEngine engine;
    Configure(engine, stack);
    const QString smallKeys = RunAllSmallFiles(stack, engine, folder, dir.path(), QString::number(pid), runs);
    const TCurlReference curl(stack, dir.path());

    constexpr double inf = std::numeric_limits<double>::infinity();
    double encrypt = inf, decrypt = inf, curlSubmit = inf, curlSend = inf, curlFetch = inf, put = inf,
           get = inf, putCpu = 0, putSent = 0, getCpu = 0;
    for (int run = 1; run <= runs; ++run) {
        std::printf("run %d of %d\n", run, runs);
        std::fflush(stdout);
        QElapsedTimer timer;
        timer.start();
        EncryptFileTo(plain, container, passphrase);
        encrypt = std::min(encrypt, Seconds(timer));
        timer.start();
        DecryptFileTo(container, decrypted, passphrase);
        decrypt = std::min(decrypt, Seconds(timer));
        if (!SameContent(plain, decrypted))
            Fail(QStringLiteral("the container did not decrypt to the file"));
        Remove({container, decrypted});

        // Until the message is in INBOX, as the engine's upload waits for its message too.
        timer.start();
        curlSubmit = std::min(curlSubmit, curl.Send(refMessage));
        const quint32 uid = probe.WaitForInbox(refName);
        curlSend = std::min(curlSend, Seconds(timer));
        curlFetch = std::min(curlFetch, curl.FetchSection(uid, "2", refSection));
        if (QFileInfo(refSection).size() != sectionBytes)
            Fail(QStringLiteral("curl fetched %1 bytes of the section, not %2")
                     .arg(QFileInfo(refSection).size())
                     .arg(sectionBytes));
        Remove({refSection});
        probe.RemoveFromInbox(refName);

        double seconds = 0, sent = 0;
        double cpu = CpuSeconds();
        const auto file = PutUntilListed(engine, plain, folder, &seconds, &sent);
        if (seconds < put) {
            put = seconds;
            putSent = sent;
            putCpu = CpuSeconds() - cpu;
        }
        cpu = CpuSeconds();
        timer.start();
        engine.DownloadFile(*file, got);
        if (Seconds(timer) < get) {
            get = Seconds(timer);
            getCpu = CpuSeconds() - cpu;
        }
        if (!SameContent(plain, got))
            Fail(QStringLiteral("the engine's download differs from the file"));
        Remove({got});
        engine.DeleteFiles(folder, {file});
    }
    const TFormat2Put format2 =
        CompareFormat2Put(stack, probe, curl, plain, refName2, refMessage2, folder, runs);
    const TAppendComparison append = CompareAppendWithSmtp(engine, dir.path(), plain, folder, runs);
    Remove({plain, refMessage, refMessage2});

    // The sizes in format 1, then the largest in format 2.
    constexpr size_t RssRuns = std::size(RssSizesMiB) + 1;
    TPeakRss rss[RssRuns];
    for (size_t i = 0; i < RssRuns; ++i) {
        const bool format2 = i == std::size(RssSizesMiB);
        const qint64 sizeOfRun = format2 ? RssSizesMiB[i - 1] : RssSizesMiB[i];
        std::printf("peak memory: put and get of a %lld MiB file in a child process, container format %d\n",
                    sizeOfRun, format2 ? 2 : 1);
        std::fflush(stdout);
        const QString path = dir.filePath(QStringLiteral("rss%1-%2.bin").arg(tag).arg(sizeOfRun));
        const QString dest = dir.filePath(QStringLiteral("rss.out"));
        if (!WritePatternFile(path, sizeOfRun * MiB))
            Fail(QStringLiteral("cannot write %1").arg(path));
        rss[i] = MeasurePeakRss(path, folder, dest, format2 ? 2 : 1);
        engine.DeleteFiles(folder, engine.ListFiles(folder));
        Remove({path, dest});
    }

    const double mb = double(size) / 1e6;
    const double upRef = std::max(encrypt, curlSend), downRef = std::max(decrypt, curlFetch);
    std::printf(
        "\nfile: %lld MiB, message %lld bytes, best of %d runs; MB/s = 10^6 bytes of the file per second\n",
        sizeMiB, messageBytes, runs);
    const auto line = [mb](const char* label, double seconds, const QString& note = {}) {
        std::printf("%-38s %8.1f MB/s %7.2f s  %s\n", label, mb / seconds, seconds, qPrintable(note));
    };
    line("upload    engine, until listed", put,
         QStringLiteral("(sent after %1 s; %2 s our CPU time)")
             .arg(putSent, 0, 'f', 2)
             .arg(putCpu, 0, 'f', 2));
    line("          container encryption alone", encrypt);
    line("          curl, until in INBOX", curlSend,
         QStringLiteral("(sent after %1 s)").arg(curlSubmit, 0, 'f', 2));
    std::printf("          ratio to the slower reference %.3f\n", upRef / put);
    line("upload    format 2, until listed", format2.Put);
    line("          curl, same size, until in INBOX", format2.Curl);
    std::printf("          ratio %.3f\n", format2.Curl / format2.Put);
    line("download  engine", get, QStringLiteral("(%1 s our CPU time)").arg(getCpu, 0, 'f', 2));
    line("          container decryption alone", decrypt);
    line("          curl, BODY[2] over IMAPS", curlFetch);
    std::printf("          ratio to the slower reference %.3f\n", downRef / get);
    for (size_t i = 0; i < std::size(RssSizesMiB); ++i)
        std::printf("peak RSS  put and get of %3lld MiB         %8ld KiB  (%ld KiB once logged in)\n",
                    RssSizesMiB[i], rss[i].PeakKib, rss[i].ReadyKib);
    std::printf("peak RSS  same, %3lld MiB in format 2      %8ld KiB  (%ld KiB once logged in)\n",
                RssSizesMiB[std::size(RssSizesMiB) - 1], rss[RssRuns - 1].PeakKib, rss[RssRuns - 1].ReadyKib);
    line("upload    by APPEND, one call", append.AppendLarge);
    line("          by SMTP, one call", append.SmtpLarge);
    std::printf("%d files of %lld bytes, one call each way: APPEND %.2f s, SMTP %.2f s\n", append.SmallCount,
                append.SmallBytes, append.AppendSmall, append.SmtpSmall);
    std::printf("RESULT upload_ratio=%.3f download_ratio=%.3f f2_put_ratio=%.3f rss_64mib_kib=%ld "
                "rss_512mib_kib=%ld f2_rss_512mib_kib=%ld append_put_ratio=%.3f "
                "small_files_append_vs_smtp=%.3f%s\n",
                upRef / put, downRef / get, format2.Curl / format2.Put, rss[0].PeakKib, rss[1].PeakKib,
                rss[RssRuns - 1].PeakKib, append.SmtpLarge / append.AppendLarge,
                append.SmtpSmall / append.AppendSmall, qPrintable(smallKeys));
    std::fflush(stdout);
    return append;
}

// One file put and got as one message and as chunks under a message limit, the best of two runs
// each, and the peak memory of a chunked put and get in a child process. The stack must take the
// whole file as one message (scripts/bench's takes 1 GiB).
struct TChunkedFigures {
    double PutRatio = 0;
    double GetRatio = 0;
    long RssKib = 0;
};

TChunkedFigures RunChunked(const TBenchAccount& stack, qint64 sizeMiB, qint64 limit) {
    QTemporaryDir dir;
    if (!dir.isValid())
        Fail(QStringLiteral("cannot make a temporary directory"));
    const QString tag = QStringLiteral("-%1").arg(QCoreApplication::applicationPid());
    const QString folder = Root + QStringLiteral("/bench-chunked") + tag;
    const QString plain = dir.filePath(QStringLiteral("chunked") + tag + QStringLiteral(".bin"));
    const QString got = dir.filePath(QStringLiteral("got.bin"));
    std::printf("writing the %lld MiB test file\n", sizeMiB);
    std::fflush(stdout);
    if (!WritePatternFile(plain, sizeMiB * MiB))
        Fail(QStringLiteral("cannot write the %1 MiB test file").arg(sizeMiB));

    constexpr double inf = std::numeric_limits<double>::infinity();
    double put[2] = {inf, inf}, get[2] = {inf, inf}; // one message, chunks
    int chunks = 0;
    TStorageEngine cleaner;
    Configure(cleaner, stack);
    const TFolderCleanup cleanup{cleaner, folder};
    for (int run = 1; run <= 2; ++run) {
        for (int chunked = 0; chunked < 2; ++chunked) {
            std::printf("run %d of 2, %s\n", run, chunked ? "in chunks" : "one message");
            std::fflush(stdout);
            TStorageEngine engine;
            Configure(engine, stack, 1, chunked ? limit : 0);
            double seconds = 0;
            const auto file = PutUntilListed(engine, plain, folder, &seconds);
            put[chunked] = std::min(put[chunked], seconds);
            if (chunked)
                chunks = file->Chunks ? int(file->Chunks->Chunks.size()) : 1;
            QElapsedTimer timer;
            timer.start();
            engine.DownloadFile(*file, got);
            get[chunked] = std::min(get[chunked], Seconds(timer));
            if (!SameContent(plain, got))
                Fail(QStringLiteral("the download differs from the file"));
            Remove({got});
            engine.DeleteFiles(folder, engine.ListFiles(folder));
        }
    }
    std::printf("peak memory: put and get in chunks in a child process\n");
    std::fflush(stdout);
    const TPeakRss rss = MeasurePeakRss(plain, folder, got, 1, limit);
    const double mb = double(sizeMiB * MiB) / 1e6;
    std::printf("\nfile: %lld MiB; limit %lld bytes: %d chunks\n", sizeMiB, limit, chunks);
    std::printf("put  one message %8.1f MB/s   in chunks %8.1f MB/s\n", mb / put[0], mb / put[1]);
    std::printf("get  one message %8.1f MB/s   in chunks %8.1f MB/s\n", mb / get[0], mb / get[1]);
    std::printf("peak RSS  put and get in chunks %8ld KiB  (%ld KiB once logged in)\n", rss.PeakKib,
                rss.ReadyKib);
    std::fflush(stdout);
    return {put[0] / put[1], get[0] / get[1], rss.PeakKib};
}

void PrintChunkedResult(const TChunkedFigures& chunked) {
    std::printf("RESULT chunked_put_ratio=%.3f chunked_get_ratio=%.3f rss_chunked_kib=%ld\n",
                chunked.PutRatio, chunked.GetRatio, chunked.RssKib);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == u"--peak-rss")
        return RunPeakRss(args);
    const bool smallOnly = args.value(1) == u"--small-files";

    if (args.value(1) == u"--chunked") {
        const qint64 chunkedMiB = args.size() > 2 ? args[2].toLongLong() : DefaultChunkedMiB;
        const qint64 limit = args.size() > 3 ? args[3].toLongLong() : DefaultChunkLimit;
        const auto stack = TBenchAccount::FromEnvironment(1);
        if (!stack || chunkedMiB <= 0 || limit <= 0) {
            std::fprintf(stderr, "usage: bench_transfer --chunked [MiB] [LIMIT], with the mail stack\n");
            return 2;
        }
        try {
            PrintChunkedResult(RunChunked(*stack, chunkedMiB, limit));
            return 0;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
    }
    const qint64 sizeMiB = smallOnly ? 1 : args.size() > 1 ? args[1].toLongLong() : 256;
    const int runs = smallOnly         ? args.value(2, QStringLiteral("2")).toInt()
                     : args.size() > 2 ? args[2].toInt()
                                       : 2;
    if (sizeMiB <= 0 || sizeMiB >= 4096 || runs <= 0) {
        std::fprintf(stderr, "usage: bench_transfer [MiB below 4096] [runs] | --small-files [runs]\n");
        return 2;
    }
    const auto stack = TBenchAccount::FromEnvironment(1);
    if (!stack) {
        std::fprintf(stderr, "bench_transfer needs the mail stack: run it through scripts/bench, or set "
                             "STOWBOX_MAILSTACK_ENV to a stack's env file\n");
        return 2;
    }
    if (TCurlReference::Program().isEmpty()) {
        std::fprintf(stderr, "bench_transfer needs the curl command\n");
        return 2;
    }
    try {
        if (smallOnly)
            return RunSmallFilesOnly(*stack, runs);
        const TAppendComparison append = Run(*stack, sizeMiB, runs);
        std::printf("\n1 GiB in chunks of at most 25,000,000 bytes against one message\n");
        const TChunkedFigures chunked = RunChunked(*stack, DefaultChunkedMiB, DefaultChunkLimit);
        std::printf("RESULT chunked_put_ratio=%.3f chunked_get_ratio=%.3f append_put_ratio=%.3f "
                    "small_files_append_vs_smtp=%.3f rss_chunked_kib=%ld\n",
                    chunked.PutRatio, chunked.GetRatio, append.SmtpLarge / append.AppendLarge,
                    append.SmtpSmall / append.AppendSmall, chunked.RssKib);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
