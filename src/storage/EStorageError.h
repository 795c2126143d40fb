#pragma once

#include "base/EStowboxError.h"

#include <QCoreApplication>
#include <QStringList>

// An engine operation that the server refused (the default) or that cannot be done; the message
// names the folder or file and quotes the server's reply.
class EStorageError : public EStowboxError {
public:
    explicit EStorageError(const QString& message, TErrorKind kind = TErrorKind::ekRefused,
                           const QString& serverText = {}, TRefusalReason reason = TRefusalReason::rrNone)
        : EStowboxError(kind, message, {}, serverText, reason) {}

    // "what: the server's reply", keeping the reply as the server's own text.
    static EStorageError Refused(const QString& what, const QByteArray& reply) {
        const QString text = QString::fromUtf8(reply);
        return EStorageError(QStringLiteral("%1: %2").arg(what, text), TErrorKind::ekRefused, text);
    }
};

// A cancel that came once the files were delivered: nothing was undone. StoredNames: the files now
// in their folder (by the names they were stored under), for the user to keep or delete.
class ECancelTooLate : public EStorageError {
public:
    ECancelTooLate(const QString& message, QStringList storedNames)
        : EStorageError(message, TErrorKind::ekCancelled), StoredNames(std::move(storedNames)) {}

    QStringList StoredNames;
};

// A stored file in container format 1, met where format 2 is expected and format 1 was not
// allowed: format 1 cannot show that the server replaced it, so it is read only on purpose.
class EFormat1Refused : public EStorageError {
public:
    explicit EFormat1Refused(const QString& fileName)
        : EStorageError(QCoreApplication::translate(
                            "Stowbox",
                            "\"%1\" is stored in container format 1, which cannot show whether it "
                            "was changed on the server; with ContainerFormat 2 such files are read "
                            "only when you allow it (get --allow-format1, or the setting "
                            "ReadFormat1 true). Nothing was written.")
                            .arg(fileName),
                        TErrorKind::ekFormat),
          FFileName(fileName) {}
    const QString& FileName() const { return FFileName; }

private:
    QString FFileName;
};
