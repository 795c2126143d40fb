#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// A folder of the account, as its levels below the root ("a/b" is {"a", "b"}; the root has none),
// or Inbox, where uploads by mail arrive before they are filed. The user sees "/" and "a/b"; the
// account keeps the folder as the mailbox "_SB/a/b", which TServerLayout writes in the server's own
// terms. This is the one place that knows the root's name.
class TFolder {
public:
    static constexpr char RootName[] = "_SB";
    static constexpr char InboxName[] = "INBOX";

    // The root.
    TFolder() = default;
    // A folder argument as the front ends have always given it: "/" for the root, a mailbox name
    // ("_SB" or "_SB/a/b") or a path below the root ("a/b"). "_SBx" and "INBOX" are folders of
    // those names below the root. A trailing "/" names the folder itself.
    TFolder(const QString& argument); // NOLINT(google-explicit-constructor): every caller's folder
    TFolder(const char* argument) : TFolder(QString::fromUtf8(argument)) {}

    static TFolder Root() { return {}; }
    static TFolder Inbox();
    static TFolder FromLevels(QStringList levels);
    // A mailbox name ("_SB", "_SB/a/b" or "INBOX"); nothing for any other name.
    static std::optional<TFolder> FromMailboxName(const QString& mailbox);
    // The folder of a listed file (TFileInfo::Mailbox): Inbox for "INBOX".
    static TFolder OfListing(const QString& mailbox);
    // Whether text names the root or a folder below it as a mailbox ("_SB" or "_SB/...").
    static bool IsMailboxName(const QString& text);

    bool IsRoot() const { return !FInbox && FLevels.isEmpty(); }
    bool IsInbox() const { return FInbox; }
    const QStringList& Levels() const { return FLevels; }
    // "/" for the root, "a/b" below it, "Inbox" for Inbox.
    QString Path() const;
    // "_SB", "_SB/a/b" or "INBOX".
    QString MailboxName() const;
    TFolder Child(const QString& name) const;
    // Whether other is this folder or a folder below it.
    bool Contains(const TFolder& other) const;

    friend bool operator==(const TFolder& a, const TFolder& b) {
        return a.FInbox == b.FInbox && a.FLevels == b.FLevels;
    }

private:
    QStringList FLevels;
    bool FInbox = false;
};

using TFolders = QList<TFolder>;

// The folders' mailbox names, in the same order.
QStringList MailboxNames(const TFolders& folders);
