// The settings reader on a damaged file: an error or the values, never a crash.
#include "FuzzTargets.h"
#include "settings/UConfig.h"

#include <QFile>
#include <QTemporaryDir>

int FuzzSettingsFile(const uint8_t* data, size_t size) {
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Stowbox.conf"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    try {
        TConfig config(path);
        (void)config.ImapServer();
        (void)config.ImapPort();
        (void)config.ImapSSL();
        (void)config.SMTPPassword();
        (void)config.ContainerPassphrase();
        (void)config.ReadTimeout();
    } catch (const std::exception&) {
    }
    return 0;
}
