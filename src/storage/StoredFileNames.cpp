/*
 * Checks and rewrites file names purely as strings; nothing here looks at the disk, so finding a
 * free number is left to the caller.
 */
#include "storage/StoredFileNames.h"

#include "storage/EStorageError.h"

#include <QCoreApplication>

QString SafeFileName(const QString& name) {
    QString safe = name.section(QLatin1Char('/'), -1);
    // Checked after the cut, since only then does "a/.." show as ".." and "a/" as empty.
    if (safe.contains(QChar(0)) || safe.isEmpty() || safe == u"." || safe == u"..")
        throw EStorageError(
            QCoreApplication::translate("Stowbox", "The stored name \"%1\" cannot be used as a file name.")
                .arg(name),
            TErrorKind::ekFormat);
    return safe;
}

QChar UnstorableNameCharacter(const QString& name) {
    // The Subject writes '"' as '?' and '_' as '|', reads ':' as a quote and drops all before '>'.
    for (const QChar c : name) {
        if (c == u':' || c == u'?' || c == u'|' || c == u'>' || c == u'"')
            return c;
    }
    return {};
}

QString NumberedFileName(const QString& name, int number) {
    if (number == 1)
        return name;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString suffix = QStringLiteral(" (%1)").arg(number);
    // No dot gives -1 and a sole leading dot 0, so ".profile" becomes ".profile (2)".
    if (dot <= 0)
        return name + suffix;
    // Only the last dot counts: "a.tar.gz" becomes "a.tar (2).gz".
    return name.left(dot) + suffix + name.mid(dot);
}
