#include "storage/FolderRefusal.h"

EStorageError FolderRefusal(const TImapResponse& reply, const QString& what, const QString& path,
                            const QString& target) {
    const QString server = QString::fromUtf8(reply.text);
    QString message;
    if (reply.code == "ALREADYEXISTS")
        message = QStringLiteral("The folder %1 already exists on the server")
                      .arg(target.isEmpty() ? path : target);
    else if (reply.code == "NONEXISTENT")
        message = QStringLiteral("The folder %1 does not exist on the server").arg(path);
    else if (reply.code == "HASCHILDREN")
        message = QStringLiteral("The folder %1 has folders inside it on the server").arg(path);
    else if (reply.code == "NOPERM")
        message = QStringLiteral("The server does not allow changing the folder %1").arg(path);
    else
        return EStorageError::Refused(what, reply.text);
    return EStorageError(message, TErrorKind::ekRefused, server);
}
