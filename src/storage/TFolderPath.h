#pragma once

#include <QString>

#include <optional>

// How the folders' "/" paths are written on one server: the root "_SB" below the personal
// prefix ("INBOX._SB" on Courier and Debian's Cyrus) and the server's own separator between
// levels ("INBOX._SB.a.b" for _SB/a/b). Names that do not begin with the root are not folders
// and pass unchanged.
class TFolderPath {
public:
    // parent: what stands before the root ("" or "INBOX."); separator: empty when the server
    // keeps no hierarchy.
    TFolderPath(QString parent = {}, QString separator = QStringLiteral("/"))
        : FParent(std::move(parent)), FSeparator(std::move(separator)) {}

    const QString& Parent() const { return FParent; }
    const QString& Separator() const { return FSeparator; }
    // The root mailbox as the server names it.
    QString Root() const;

    // _SB/a/b -> INBOX._SB.a.b. A level that holds the separator (a "." on a "." server) would
    // split into levels the user never made: EStorageError (ekUsage), naming the character.
    QString ToWire(const QString& mailbox) const;
    // The way back; nothing for a name that is not below the parent or does not begin with the
    // root, or whose levels hold a "/" (they would read back as other levels).
    std::optional<QString> FromWire(const QString& wire) const;

    // The first character of a folder's own name that this server cannot keep in it; null when
    // none. "/" always counts: it separates the levels of every path.
    QChar ForbiddenCharacter(const QString& name) const;

private:
    QString FParent;
    QString FSeparator;
};
