/*
 * Reads from a device until a request is filled or the source runs dry, and names the file in the
 * error when a read fails.
 */
#include "crypto/DeviceIo.h"

#include "crypto/CipherErrors.h"

#include <QCoreApplication>
#include <QFileDevice>

QString DeviceName(const QIODevice& device) {
    if (auto* file = qobject_cast<const QFileDevice*>(&device); file && !file->fileName().isEmpty())
        return QStringLiteral("\"%1\"").arg(file->fileName());
    return QCoreApplication::translate("Stowbox", "the stream");
}

qsizetype ReadFully(QIODevice& source, char* buffer, qsizetype wanted) {
    qsizetype got = 0;
    while (got < wanted) {
        const qint64 n = source.read(buffer + got, wanted - got);
        if (n < 0)
            throw EContainerError(QCoreApplication::translate("Stowbox", "Cannot read %1: %2")
                                      .arg(DeviceName(source), source.errorString()));
        // Zero is taken as the end, not as an error: with 100 bytes left and 256 wanted, the
        // caller gets 100.
        if (n == 0)
            break;
        got += n;
    }
    return got;
}
