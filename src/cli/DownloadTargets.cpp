/*
 * Turns the files to download into local paths without writing anything. It first decides whether
 * the output names a file or a directory, then builds one path per file, then checks them all, so
 * a caller that gets a list back can start writing. Problems with the output argument are
 * ECliUsage; those found with a name or a path are ECliError.
 */
#include "cli/DownloadTargets.h"

#include "cli/CliErrors.h"
#include "cli/TCliContext.h"
#include "storage/UGMailStorage.h"
#include "storage/mime/VisibleText.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace {

// A path for a message; it may carry a stored name.
QString Native(const QString& path) {
    return VisibleText(QDir::toNativeSeparators(path));
}

} // namespace

QStringList PlanDownloadTargets(const TFileInfos& files, const QString& output, bool force) {
    const QString target = output.isEmpty() ? QStringLiteral(".") : output;
    const QFileInfo targetInfo(target);
    // For one file, "out.txt" is the file itself unless a directory has that name; "out/" asks for
    // a directory and fails below if there is none.
    const bool intoDirectory =
        files.size() > 1 || output.isEmpty() || targetInfo.isDir() || output.endsWith(QLatin1Char('/'));
    if (intoDirectory && !targetInfo.isDir())
        throw ECliUsage(
            files.size() > 1
                ? QStringLiteral("%1 is not a directory; with several files to download, -o names "
                                 "the directory to put them in.")
                      .arg(Native(output))
                : QStringLiteral("The directory %1 does not exist.").arg(Native(output)));

    QStringList paths;
    if (!intoDirectory) {
        paths << target;
    } else {
        const QDir directory(target);
        QSet<QString> used;
        for (const auto& file : files) {
            QString safe;
            try {
                safe = TStorageEngine::SafeFileName(file->FileName);
            } catch (const std::exception& e) {
                throw ECliError(VisibleText(QString::fromUtf8(e.what())));
            }
            QString path;
            // The empty path forces the first pass. Whole paths are compared, so a file really
            // stored as "x (2).txt" also moves on if that path was already given out.
            for (int number = 1; path.isEmpty() || used.contains(path); ++number)
                path = QDir::cleanPath(directory.filePath(TStorageEngine::NumberedFileName(safe, number)));
            used.insert(path);
            paths << path;
        }
    }

    // Collected, not thrown at once, so that the user sees every conflict in one message.
    QStringList existing;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        // Tested without regard to force, so --force cannot put a file in a directory's place.
        if (info.isDir())
            throw ECliError(QStringLiteral("%1 is a directory; name the file with -o.").arg(Native(path)));
        if (!info.dir().exists())
            throw ECliError(QStringLiteral("Cannot write %1: the directory %2 does not exist.")
                                .arg(Native(path), Native(info.path())));
        // exists() follows a link and is false for a dangling one; isSymLink() makes that count as
        // taken too.
        if ((info.exists() || info.isSymLink()) && !force)
            existing << Native(path);
    }
    if (existing.size() == 1)
        throw ECliError(
            QStringLiteral("%1 already exists; use --force to replace it.").arg(existing.first()));
    if (!existing.isEmpty())
        throw ECliError(QStringLiteral("These files exist already; use --force to replace them: %1")
                            .arg(existing.join(QStringLiteral(", "))));
    return paths;
}
