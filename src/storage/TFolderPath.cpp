/*
 * Translates mailbox names between the "/" form and the form one server expects, by adding or
 * removing the parent prefix and swapping the separator. ToWire throws on a folder name that the
 * server's separator rules out, while FromWire answers with nothing for a name it cannot read as a
 * folder.
 */
#include "storage/TFolderPath.h"

#include "storage/EStorageError.h"
#include "storage/UGMailStorage.h"

#include <QStringList>

QString TFolderPath::Root() const {
    return FParent + QLatin1String(TGmailStorageImpl::RootMailbox);
}

QChar TFolderPath::ForbiddenCharacter(const QString& name) const {
    for (const QChar c : name) {
        if (c == u'/' || (!FSeparator.isEmpty() && FSeparator.contains(c)))
            return c;
    }
    return QChar();
}

QString TFolderPath::ToWire(const QString& mailbox) const {
    if (!TGmailStorageImpl::IsMailboxName(mailbox))
        return mailbox;
    const QStringList levels = mailbox.split(QLatin1Char('/'));
    // Servers differ on adjacent separators (Dovecot refuses them, Cyrus drops the empty level
    // and acts on another folder), so no such name is sent. A trailing "/" names the folder itself.
    for (qsizetype i = 1; i + 1 < levels.size(); ++i) {
        // The first and last levels are exempt: "_SB//a" gives {"_SB", "", "a"} and is refused,
        // while "_SB/a/" passes.
        if (levels[i].isEmpty())
            throw EStorageError(QStringLiteral("The folder path %1 has an empty folder name in it.")
                                    .arg(TGmailStorageImpl::FolderPath(mailbox)),
                                TErrorKind::ekUsage);
    }
    if (FSeparator == u"/")
        return FParent + mailbox;
    // Recurses once at most, since the loop above has refused a second trailing "/". It must come
    // before the next check, so that "_SB/" still means the root on a server without a separator.
    if (levels.size() > 1 && levels.last().isEmpty())
        return ToWire(mailbox.chopped(1));
    if (levels.size() > 1 && FSeparator.isEmpty())
        throw EStorageError(QStringLiteral("The folder %1 cannot be made on this server: it keeps no folders "
                                           "inside folders.")
                                .arg(TGmailStorageImpl::FolderPath(mailbox)),
                            TErrorKind::ekUsage);
    for (const QString& level : levels) {
        // The split has removed every "/", so a character found here belongs to the server's
        // separator.
        const QChar bad = ForbiddenCharacter(level);
        if (!bad.isNull())
            throw EStorageError(
                QStringLiteral("The folder name \"%1\" contains \"%2\", which this server uses "
                               "between folder levels. Choose a name without \"%2\".")
                    .arg(level, bad),
                TErrorKind::ekUsage);
    }
    return FParent + levels.join(FSeparator);
}

std::optional<QString> TFolderPath::FromWire(const QString& wire) const {
    if (!wire.startsWith(FParent))
        return std::nullopt;
    const QString rest = wire.mid(FParent.size());
    if (!TGmailStorageImpl::IsMailboxName(rest))
        return std::nullopt;
    // Without a separator there is nothing to swap, and splitting on an empty string would cut the
    // name between its characters.
    if (FSeparator == u"/" || FSeparator.isEmpty())
        return rest;
    // On a "." server "_SB.a/b" would come back as "_SB/a/b", the same as "_SB.a.b", and two
    // mailboxes would share one name.
    if (rest.contains(QLatin1Char('/')))
        return std::nullopt;
    return rest.split(FSeparator).join(QLatin1Char('/'));
}
