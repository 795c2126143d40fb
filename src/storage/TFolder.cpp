/*
 * Turns the spellings of a folder into a list of levels plus an Inbox flag, and back into the path
 * shown to the user or the mailbox name. Construction strips the root's name and the way out puts
 * it back, so the levels hold only what follows it. Comparison and containment then work on levels
 * rather than on text.
 */
#include "storage/TFolder.h"

namespace {

const QString RootMailbox = QString::fromLatin1(TFolder::RootName);
const QString InboxMailbox = QString::fromLatin1(TFolder::InboxName);

} // namespace

TFolder::TFolder(const QString& argument) {
    QString path = argument;
    // "_SB/a/b" loses its first four characters and leaves "a/b"; "_SB" leaves an empty path,
    // which is the root.
    if (IsMailboxName(path))
        path = path.mid(RootMailbox.size() + 1);
    else if (path == u"/")
        path.clear();
    if (path.isEmpty())
        return;
    FLevels = path.split(QLatin1Char('/'));
    // "a/" splits into {"a", ""} and becomes {"a"}.
    if (FLevels.size() > 1 && FLevels.last().isEmpty())
        FLevels.removeLast();
}

TFolder TFolder::Inbox() {
    TFolder inbox;
    inbox.FInbox = true;
    return inbox;
}

TFolder TFolder::FromLevels(QStringList levels) {
    TFolder folder;
    folder.FLevels = std::move(levels);
    return folder;
}

std::optional<TFolder> TFolder::FromMailboxName(const QString& mailbox) {
    if (mailbox == InboxMailbox)
        return Inbox();
    if (IsMailboxName(mailbox))
        return TFolder(mailbox);
    return std::nullopt;
}

TFolder TFolder::OfListing(const QString& mailbox) {
    return FromMailboxName(mailbox).value_or(TFolder(mailbox));
}

bool TFolder::IsMailboxName(const QString& text) {
    // The size test comes first so that at() stays within the text when it is exactly "_SB".
    return text.startsWith(RootMailbox) &&
           (text.size() == RootMailbox.size() || text.at(RootMailbox.size()) == u'/');
}

QString TFolder::Path() const {
    if (FInbox)
        return QStringLiteral("Inbox");
    return FLevels.isEmpty() ? QStringLiteral("/") : FLevels.join(QLatin1Char('/'));
}

QString TFolder::MailboxName() const {
    if (FInbox)
        return InboxMailbox;
    return FLevels.isEmpty() ? RootMailbox : RootMailbox + QLatin1Char('/') + FLevels.join(QLatin1Char('/'));
}

TFolder TFolder::Child(const QString& name) const {
    return FromLevels(FLevels + QStringList{name});
}

bool TFolder::Contains(const TFolder& other) const {
    if (FInbox || other.FInbox)
        return *this == other;
    // Whole levels are compared, so "a" contains "a/b" but not "ab"; the root, with no levels,
    // contains every folder but Inbox.
    return other.FLevels.size() >= FLevels.size() && other.FLevels.mid(0, FLevels.size()) == FLevels;
}

QStringList MailboxNames(const TFolders& folders) {
    QStringList names;
    names.reserve(folders.size());
    for (const TFolder& folder : folders)
        names << folder.MailboxName();
    return names;
}
