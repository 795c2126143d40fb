/*
 * Measures how long many small files take to upload and download, next to a Python smtplib script
 * sending equivalent messages. The plain files and the ready-made reference messages are written
 * once, then each run times the reference, the upload and the download in that order. The
 * downloads are compared with the originals and the stored files deleted before the next run. The
 * best time of each step is returned, and a mismatch or failed step ends the benchmark with an
 * exception.
 */
#include "SmallFilesBench.h"

#include "BenchFiles.h"
#include "crypto/TBlowfish.h"
#include "crypto/TSha1.h"
#include "storage/UGMailStorage.h"
#include "storage/mime/TStoredMessageComposer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cstdio>
#include <limits>
#include <stdexcept>

namespace {

constexpr qint64 SmallFileBytes = 10 * 1024;
constexpr int ReferenceTimeoutSeconds = 180;

[[noreturn]] void Fail(const QString& message) {
    throw std::runtime_error(message.toStdString());
}

double Seconds(const QElapsedTimer& timer) {
    return double(timer.nsecsElapsed()) / 1e9;
}

// The message the engine sends for the file, encrypted the same way, under another name.
void WriteMessage(const QString& plainPath, const QString& name, const QString& user, const QString& path) {
    QFile plain(plainPath), message(path);
    if (!plain.open(QIODevice::ReadOnly) || !message.open(QIODevice::WriteOnly))
        Fail(QStringLiteral("cannot write the reference message %1").arg(path));
    const TStoredMessageComposer composer(user, name, plain.size());
    TBlowfish cipher;
    // The passphrase is that of default options, so the message matches the engine's only while
    // the engine uses the default too.
    cipher.InitFromPassphrase<TSha1>(TStorageOptions().ContainerPassphrase);
    // The callback encrypts in place, with the same buffer as input and output, and one cipher
    // object serves all the calls for a file.
    composer.write(
        plain, [&cipher](char* data, qsizetype length) { cipher.EncryptCbc(data, data, length); }, message);
}

// Seconds until python's smtplib had sent every message of the directory and all were in INBOX.
double RunReference(const TBenchAccount& stack, const QString& directory, const QString& subjectText) {
    QProcess python;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The password travels in the environment because command lines show up in process lists.
    environment.insert(QStringLiteral("BENCH_PASSWORD"), stack.Password);
    python.setProcessEnvironment(environment);
    // The script's errors go straight to the benchmark's own error output, while its standard
    // output is kept for reading the time.
    python.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    python.start(QStringLiteral("python3"),
                 {QStringLiteral(BENCH_SOURCE_DIR "/smtplib_send.py"), stack.Host,
                  QString::number(stack.SubmissionPort), QString::number(stack.ImapsPort), stack.CaFile,
                  stack.User, directory, subjectText, QString::number(ReferenceTimeoutSeconds)});
    // The script is told to give up after 180 seconds; waiting up to 240 leaves it time to report
    // that itself.
    if (!python.waitForFinished((ReferenceTimeoutSeconds + 60) * 1000) ||
        python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0)
        Fail(QStringLiteral("the python smtplib reference failed"));
    bool ok = false;
    // Only the first word counts, so "12.5 more" gives 12.5. Empty output fails the conversion and
    // is caught below.
    const double seconds = python.readAllStandardOutput().trimmed().split(' ').value(0).toDouble(&ok);
    if (!ok)
        Fail(QStringLiteral("the python smtplib reference printed no time"));
    return seconds;
}

} // namespace

TSmallFilesResult RunSmallFiles(const TBenchAccount& stack, TStorageEngine& engine, const QString& folder,
                                const QString& workDir, const QString& tag, int files, int runs) {
    const QDir work(workDir);
    // Part of the directory, file and message names, so that measurements with another count or
    // tag do not mix. For 1000 files and the tag "a" it is "1000-a".
    const QString sizeTag = QStringLiteral("%1-%2").arg(files).arg(tag);
    const QString plainDir = work.filePath(QStringLiteral("small-") + sizeTag);
    const QString refDir = work.filePath(QStringLiteral("smallref-") + sizeTag);
    const QString gotDir = work.filePath(QStringLiteral("smallgot-") + sizeTag);
    for (const QString& dir : {plainDir, refDir, gotDir})
        if (!QDir().mkpath(dir))
            Fail(QStringLiteral("cannot make %1").arg(dir));
    QStringList paths;
    QStringList names;
    for (int i = 0; i < files; ++i) {
        // File 7 of that example is small-1000-a-00007.bin.
        const QString name = QStringLiteral("small-%1-%2.bin").arg(sizeTag).arg(i, 5, 10, QLatin1Char('0'));
        const QString path = QDir(plainDir).filePath(name);
        if (!WritePatternFile(path, SmallFileBytes))
            Fail(QStringLiteral("cannot write %1").arg(path));
        // The name inside the message begins with "smallref-", which the "small-" filter on the
        // listing does not match. Only the .eml file on disk is called after the plain file.
        WriteMessage(path, QStringLiteral("smallref-%1-%2.bin").arg(sizeTag).arg(i, 5, 10, QLatin1Char('0')),
                     stack.User, QDir(refDir).filePath(name + QStringLiteral(".eml")));
        paths << path;
        names << name;
    }

    constexpr double inf = std::numeric_limits<double>::infinity();
    TSmallFilesResult result;
    result.Files = files;
    // Infinity lets the first run set each best time; with no runs the three figures stay
    // infinite.
    result.PutSeconds = result.GetSeconds = result.ReferenceSeconds = inf;
    for (int run = 1; run <= runs; ++run) {
        std::printf("%d files of %lld KiB, run %d of %d\n", files, SmallFileBytes / 1024, run, runs);
        std::fflush(stdout);
        // The messages were composed and encrypted beforehand, so the reference time covers none
        // of that work.
        result.ReferenceSeconds = std::min(
            result.ReferenceSeconds, RunReference(stack, refDir, QStringLiteral("smallref-") + sizeTag));

        QElapsedTimer timer;
        double sent = 0;
        // Notes when the filing phase begins, which is when sending is over. Without such a
        // report, sent stays 0; it is only printed and not part of the result.
        engine.SetProgressHook([&](const TTransferProgress& report) {
            if (report.Phase == TTransferPhase::tpFiling && report.Step == TTransferStep::tsBegin)
                sent = Seconds(timer);
        });
        timer.start();
        engine.UploadFiles(paths, folder);
        const double put = Seconds(timer);
        // The hook refers to variables of this run, so it is removed as soon as the upload is
        // done.
        engine.SetProgressHook(nullptr);
        std::printf("  put %.3f s (all sent after %.3f s)\n", put, sent);
        result.PutSeconds = std::min(result.PutSeconds, put);

        TFileInfos stored;
        // Picks out this measurement's files by their prefix, so others in the folder are neither
        // counted nor downloaded nor deleted.
        for (const auto& file : engine.ListFiles(folder))
            if (file->FileName.startsWith(QStringLiteral("small-") + sizeTag))
                stored << file;
        if (stored.size() != files)
            Fail(QStringLiteral("%1 of %2 small files were listed after the put")
                     .arg(stored.size())
                     .arg(files));
        // Restarted after the listing, so the figure covers the download alone; the comparison
        // below comes after it has been read.
        timer.start();
        engine.DownloadFiles(stored, gotDir);
        result.GetSeconds = std::min(result.GetSeconds, Seconds(timer));
        for (int i = 0; i < files; ++i) {
            const QString got = QDir(gotDir).filePath(names[i]);
            if (!SameContent(paths[i], got))
                Fail(QStringLiteral("the download of %1 differs from the file").arg(names[i]));
            // Removed once compared, so the next run cannot pass on a copy left by this one.
            QFile::remove(got);
        }
        // The next run must again find exactly the wanted number under the same prefix.
        engine.DeleteFiles(folder, stored);
    }
    for (const QString& dir : {plainDir, refDir, gotDir})
        QDir(dir).removeRecursively();
    return result;
}
