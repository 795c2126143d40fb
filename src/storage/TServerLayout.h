#pragma once

#include "storage/TFolder.h"

#include <QString>

#include <optional>

// How one server names the folders: the root "_SB" below the personal prefix ("INBOX._SB" on
// Courier and Debian's Cyrus) and the server's own separator between levels ("INBOX._SB.a.b" for
// the folder a/b). Inbox is "INBOX" everywhere. Modified UTF-7 is the IMAP client's to write.
class TServerLayout {
public:
    // parent: what stands before the root ("" or "INBOX."); separator: empty when the server
    // keeps no hierarchy.
    TServerLayout(QString parent = {}, QString separator = QStringLiteral("/"))
        : FParent(std::move(parent)), FSeparator(std::move(separator)) {}

    const QString& Parent() const { return FParent; }
    const QString& Separator() const { return FSeparator; }
    // The root mailbox as the server names it.
    QString Root() const;

    // a/b -> INBOX._SB.a.b. A level that holds the separator (a "." on a "." server) would split
    // into levels the user never made: EStorageError (ekUsage), naming the character.
    QString ToWire(const TFolder& folder) const;
    // The way back; nothing for a name that is not the root or below it, or whose levels hold a
    // "/" (they would read back as other levels).
    std::optional<TFolder> FromWire(const QString& wire) const;

    // The first character of a folder's own name that this server cannot keep in it; null when
    // none. "/" always counts: it separates the levels of every path.
    QChar ForbiddenCharacter(const QString& name) const;

private:
    QString FParent;
    QString FSeparator;
};
