/*
 * Times the same uploads by SMTP and by APPEND through one engine and keeps the fastest time of
 * each kind. The small files are written first, then each run switches the engine's method before
 * each of its four timed uploads. TimedUpload empties the folder again, so the next measurement
 * starts from the same state. The engine's own method is put back after the last run.
 */
#include "AppendComparison.h"

#include "BenchFiles.h"
#include "storage/UGMailStorage.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <limits>
#include <stdexcept>

namespace {

double Seconds(const QElapsedTimer& timer) {
    return double(timer.nsecsElapsed()) / 1e9;
}

void UseMethod(TStorageEngine& engine, TUploadMethod method) {
    // Reads the options and writes them back, so that only the upload method changes.
    TStorageOptions options = engine.Options();
    options.UploadMethod = method;
    engine.SetOptions(options);
}

// Seconds of one upload call; then checks the folder holds exactly those files and empties it.
double TimedUpload(TStorageEngine& engine, const QStringList& paths, const QString& folder) {
    QElapsedTimer timer;
    timer.start();
    engine.UploadFiles(paths, folder);
    // Taken before the listing and the deletion, so neither counts as upload time.
    const double seconds = Seconds(timer);
    // The folder must be empty before the upload: a file already in it would upset the count, and
    // the deletion takes whatever is listed.
    const TFileInfos stored = engine.ListFiles(folder);
    if (stored.size() != paths.size())
        throw std::runtime_error(QStringLiteral("%1 files were uploaded, but the folder lists %2")
                                     .arg(paths.size())
                                     .arg(stored.size())
                                     .toStdString());
    engine.DeleteFiles(folder, stored);
    return seconds;
}

} // namespace

TAppendComparison CompareAppendWithSmtp(TStorageEngine& engine, const QString& dir, const QString& path,
                                        const QString& folder, int runs, int smallCount, qint64 smallBytes) {
    const TUploadMethod before = engine.Options().UploadMethod;
    TAppendComparison result;
    result.SmallCount = smallCount;
    result.SmallBytes = smallBytes;
    constexpr double inf = std::numeric_limits<double>::infinity();
    // Infinity lets the first measured time win the std::min. With no runs the four figures stay
    // infinite.
    result.SmtpLarge = result.AppendLarge = result.SmtpSmall = result.AppendSmall = inf;

    QDir(dir).mkpath(QStringLiteral("small"));
    QStringList small;
    // The index is padded to four digits, so file 7 is small/s0007.bin.
    for (int i = 0; i < smallCount; ++i) {
        const QString name =
            QDir(dir).filePath(QStringLiteral("small/s%1.bin").arg(i, 4, 10, QLatin1Char('0')));
        if (!WritePatternFile(name, smallBytes))
            throw std::runtime_error("cannot write " + name.toStdString());
        small << name;
    }
    for (int run = 1; run <= runs; ++run) {
        std::printf("APPEND against SMTP, run %d of %d\n", run, runs);
        std::fflush(stdout);
        // The methods take turns within a run, so a lasting slowdown of the machine or server
        // falls on both and not just on one.
        UseMethod(engine, TUploadMethod::umSmtp);
        result.SmtpLarge = std::min(result.SmtpLarge, TimedUpload(engine, {path}, folder));
        UseMethod(engine, TUploadMethod::umAppend);
        result.AppendLarge = std::min(result.AppendLarge, TimedUpload(engine, {path}, folder));
        UseMethod(engine, TUploadMethod::umSmtp);
        result.SmtpSmall = std::min(result.SmtpSmall, TimedUpload(engine, small, folder));
        UseMethod(engine, TUploadMethod::umAppend);
        result.AppendSmall = std::min(result.AppendSmall, TimedUpload(engine, small, folder));
    }
    UseMethod(engine, before);
    // Only the files are removed; the directory "small" stays in dir.
    for (const QString& name : small)
        QFile::remove(name);
    return result;
}
