/*
 * Translates between folder paths, whose levels are split by "/", and the mailbox names of one
 * server, using only the parent prefix and the separator. ToWire throws for a folder the server
 * cannot hold, while FromWire returns nothing for a name it does not recognise.
 */
#include "storage/TServerLayout.h"

#include "storage/EStorageError.h"

#include <QCoreApplication>

QString TServerLayout::Root() const {
    return FParent + QLatin1String(TFolder::RootName);
}

QChar TServerLayout::ForbiddenCharacter(const QString& name) const {
    for (const QChar c : name) {
        if (c == u'/' || (!FSeparator.isEmpty() && FSeparator.contains(c)))
            return c;
    }
    return QChar();
}

QString TServerLayout::ToWire(const TFolder& folder) const {
    if (folder.IsInbox())
        return folder.MailboxName();
    const QStringList& levels = folder.Levels();
    // Servers differ on adjacent separators (Dovecot refuses them, Cyrus drops the empty level
    // and acts on another folder), so no such name is sent.
    for (const QString& level : levels) {
        if (level.isEmpty())
            throw EStorageError(
                QCoreApplication::translate("Stowbox", "The folder path %1 has an empty folder name in it.")
                    .arg(folder.Path()),
                TErrorKind::ekUsage);
    }
    // Answered before the separator is looked at, so the root works even on a server without
    // hierarchy.
    if (levels.isEmpty())
        return Root();
    // The folder's own name already has "/" between its levels, so only the prefix is added.
    if (FSeparator == u"/")
        return FParent + folder.MailboxName();
    if (FSeparator.isEmpty())
        throw EStorageError(QCoreApplication::translate(
                                "Stowbox", "The folder %1 cannot be made on this server: it keeps no folders "
                                           "inside folders.")
                                .arg(folder.Path()),
                            TErrorKind::ekUsage);
    for (const QString& level : levels) {
        const QChar bad = ForbiddenCharacter(level);
        if (!bad.isNull())
            throw EStorageError(
                QCoreApplication::translate("Stowbox",
                                            "The folder name \"%1\" contains \"%2\", which this server uses "
                                            "between folder levels. Choose a name without \"%2\".")
                    .arg(level, bad),
                TErrorKind::ekUsage);
    }
    return Root() + FSeparator + levels.join(FSeparator);
}

std::optional<TFolder> TServerLayout::FromWire(const QString& wire) const {
    if (!wire.startsWith(FParent))
        return std::nullopt;
    QString rest = wire.mid(FParent.size());
    // With parent "INBOX." and separator ".", "INBOX._SB.a" is cut to "_SB.a" and becomes "_SB/a".
    // A "/" already present is refused first, since after the join it would look like a separator.
    if (FSeparator != u"/" && !FSeparator.isEmpty()) {
        if (rest.contains(QLatin1Char('/')))
            return std::nullopt;
        rest = rest.split(FSeparator).join(QLatin1Char('/'));
    }
    if (!TFolder::IsMailboxName(rest))
        return std::nullopt;
    return TFolder(rest);
}
