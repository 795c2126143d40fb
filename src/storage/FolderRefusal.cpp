/*
 * Turns a server's refusal of a folder operation into an error the user can understand. ReasonOf
 * maps the reply's response code to a reason, and FolderRefusal picks the wording for the reason
 * its caller passes; it does not work that out from the reply itself.
 */
#include "storage/FolderRefusal.h"

#include <QCoreApplication>

// Codes are compared exactly, in capitals; a reply without a code gives rrNone.
TRefusalReason ReasonOf(const TImapResponse& reply) {
    const QByteArray& code = reply.code;
    if (code == "ALREADYEXISTS")
        return TRefusalReason::rrExists;
    if (code == "NONEXISTENT")
        return TRefusalReason::rrMissing;
    if (code == "HASCHILDREN")
        return TRefusalReason::rrHasChildren;
    if (code == "NOPERM")
        return TRefusalReason::rrNoPermission;
    if (code == "TOOBIG" || code == "LIMIT")
        return TRefusalReason::rrTooLarge;
    if (code == "OVERQUOTA")
        return TRefusalReason::rrOverQuota;
    return TRefusalReason::rrNone;
}

EStorageError FolderRefusal(const TImapResponse& reply, TRefusalReason reason, const QString& what,
                            const QString& path, const QString& target) {
    const QString server = QString::fromUtf8(reply.text);
    QString message;
    switch (reason) {
    case TRefusalReason::rrExists:
        // In a rename the new path is the one taken: for "a" to "b" the message names "b".
        message = QCoreApplication::translate("Stowbox", "The folder %1 already exists on the server")
                      .arg(target.isEmpty() ? path : target);
        break;
    case TRefusalReason::rrMissing:
        message =
            QCoreApplication::translate("Stowbox", "The folder %1 does not exist on the server").arg(path);
        break;
    case TRefusalReason::rrHasChildren:
        message = QCoreApplication::translate("Stowbox", "The folder %1 has folders inside it on the server")
                      .arg(path);
        break;
    case TRefusalReason::rrNoPermission:
        message = QCoreApplication::translate("Stowbox", "The server does not allow changing the folder %1")
                      .arg(path);
        break;
    // Also reached by rrTooLarge and rrOverQuota, which have no folder wording; the reason still
    // travels with the error.
    default:
        return EStorageError(QStringLiteral("%1: %2").arg(what, server), TErrorKind::ekRefused, server,
                             reason);
    }
    return EStorageError(message, TErrorKind::ekRefused, server, reason);
}
