/*
 * Creates the folder inside the system's temporary directory at the first call and returns the
 * same path from then on.
 */
#include "ui/TPrivateTempDir.h"

#include <QCoreApplication>
#include <QDir>

#include <stdexcept>

QString TPrivateTempDir::Path() {
    if (!FDir) {
        auto dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/stowbox-XXXXXX"));
        if (!dir->isValid())
            throw std::runtime_error(
                QCoreApplication::translate("TPrivateTempDir",
                                            "Cannot create a private temporary folder in \"%1\": %2")
                    .arg(QDir::toNativeSeparators(QDir::tempPath()), dir->errorString())
                    .toStdString());
        // Stored only once the folder is known to exist, so after a failure the next call tries
        // again.
        FDir = std::move(dir);
    }
    return FDir->path();
}
