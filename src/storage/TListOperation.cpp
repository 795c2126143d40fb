#include "storage/TListOperation.h"

#include "storage/TChunkSets.h"
#include "storage/TListingSync.h"
#include "storage/TMailboxCommands.h"
#include "storage/TOwnUploads.h"
#include "storage/TStorageSession.h"
#include "storage/imap/EImapError.h"
#include "storage/imap/ImapSets.h"
#include "storage/imap/ImapValue.h"
#include "storage/imap/TImapCommand.h"
#include "storage/mime/SubjectName.h"

#include <QCoreApplication>
#include <QHash>

#include <vector>

namespace {

// Longest sequence set per FETCH: command lines stay well inside common server limits (Dovecot
// takes 64 KiB), while a folder whose files are all found is one range and one FETCH.
constexpr qsizetype MostSetBytes = 8000;
// One listed message's reply (its header fields and structure) on the wire, and again parsed; the
// headers of messages whose structure is still to come may take as much together.
constexpr qint64 MostReplyBytes = 8 * 1024 * 1024;

// BODY.PEEK[HEADER.FIELDS (SUBJECT DATE ...)]: the listed fields only, the message left unseen;
// with the sender where it must be checked.
QByteArray FetchItems(bool withSender) {
    QByteArrayList names;
    for (const char* name : ListedHeaderFields)
        names << QByteArray(name).toUpper();
    if (withSender)
        names << "FROM";
    return "(UID BODY.PEEK[HEADER.FIELDS (" + names.join(' ') + ")] BODYSTRUCTURE)";
}

TFileInfos Flatten(const TListedMessages& messages) {
    qsizetype entries = 0;
    for (const TListedMessage& message : messages)
        entries += message.Entries.size();
    TFileInfos files;
    files.reserve(entries);
    for (const TListedMessage& message : messages)
        files += message.Entries;
    return GroupChunkSets(files);
}

// The cache's name for a folder of an account: the server and user it is listed from and the
// mailbox's name there.
QString CacheKey(const TStorageSession& session, const QString& wireName) {
    const TAccountSettings& account = session.Account();
    return QStringLiteral("%1@%2:%3/%4")
        .arg(account.ImapUser, account.ImapHost)
        .arg(account.ImapPort)
        .arg(wireName);
}

} // namespace

// Inbox is never cached: what waits there is few and short-lived, and mostly other mail.
TFileInfos TListOperation::List(const TFolder& folder) {
    TConnectionScope scope(FSession);
    if (!folder.IsInbox() && !FSession.Options().ListingCacheDir.isEmpty())
        return ListCached(folder);
    if (!TMailboxCommands(FSession).Open(folder))
        return {};
    bool complete = false;
    return Flatten(ListSelected(folder, complete));
}

// A listing the cache could not vouch for is listed cold; one that may lack messages is not kept.
TFileInfos TListOperation::ListCached(const TFolder& folder) {
    TListingCache cache(FSession.Options().ListingCacheDir, CacheKey(FSession, FSession.WireName(folder)),
                        folder.MailboxName());
    const std::optional<TListingSnapshot> known = cache.Read();
    TListingSync sync(FSession, folder, known ? &*known : nullptr);
    if (!sync.Open())
        return {};
    TListingSnapshot now = sync.Selected();
    bool changed = true;
    bool complete = true;
    if (known) {
        if (auto updated = sync.Update()) {
            now.Messages = std::move(updated->first);
            changed = updated->second;
        } else {
            cache.Discard();
            now.Messages = ListSelected(folder, complete);
        }
    } else {
        now.Messages = ListSelected(folder, complete);
    }
    if (complete && changed && now.UidValidity != 0)
        cache.Write(now);
    else if (!complete)
        cache.Discard();
    return Flatten(now.Messages);
}

// RFC 3501 section 6.4.4. Messages flagged \Deleted are left out: until an expunge they would
// keep every deleted or moved file listed.
TListedMessages TListOperation::ListSelected(const TFolder& folder, bool& complete) {
    TImapClient& imap = FSession.Imap();
    const TImapResult search =
        imap.search(TImapCommand().atom("UNDELETED").atom("SUBJECT").string(SubjectTag));
    const QList<quint32> numbers = search.ok() ? imap.searchResult() : QList<quint32>();
    complete = search.ok();
    bool fetched = false;
    TListedMessages messages = Fetch(folder, numbers, false, fetched);
    complete = complete && fetched;
    return messages;
}

// RFC 3501 sections 6.4.5 and 6.4.8.
TListedMessages TListOperation::Fetch(const TFolder& folder, const QList<quint32>& numbers, bool byUid,
                                      bool& complete) {
    TImapClient& imap = FSession.Imap();
    const QString mailbox = folder.MailboxName();
    const quint32 uidValidity = imap.uidValidity();

    // Each reply becomes its entries as it arrives, in the slot of its number's place in the
    // list; nothing else of it is kept.
    QHash<quint32, qsizetype> slotOf;
    slotOf.reserve(numbers.size());
    for (qsizetype i = 0; i < numbers.size(); ++i)
        slotOf.insert(numbers[i], i);
    TListedMessages found(numbers.size());
    std::vector<bool> done(size_t(numbers.size()), false);
    // A server may send a message's items in more than one response; what came before its
    // structure waits here, by sequence number.
    struct TEarlier {
        QByteArray Header;
        quint32 Uid = 0;
    };
    QHash<quint32, TEarlier> earlier;
    qint64 earlierBytes = 0;
    // In Inbox, only what this program sent from the account is a waiting upload.
    const bool ownOnly = folder.IsInbox();
    const QString account = FSession.Account().ImapUser;
    const QByteArray items = FetchItems(ownOnly);
    const auto each = [&](const TImapFetchedMessage& message) {
        if (!byUid && !slotOf.contains(message.sequence))
            return;
        const ImapValue* header = nullptr;
        const ImapValue* structure = nullptr;
        for (const auto& [name, value] : message.items) {
            if (name.startsWith("BODY[HEADER.FIELDS") && value.isText())
                header = &value;
            else if (name == "BODYSTRUCTURE" && value.isList())
                structure = &value;
        }
        const quint32 uid = message.uid().value_or(0);
        if (!structure) {
            TEarlier& kept = earlier[message.sequence];
            if (header) {
                earlierBytes += header->text.size() - kept.Header.size();
                if (earlierBytes > MostReplyBytes)
                    throw EImapError(QCoreApplication::translate(
                                         "Stowbox", "The server sent more than %1 MiB of headers without "
                                                    "the structure of their messages; such listings are "
                                                    "refused.")
                                         .arg(MostReplyBytes / (1024 * 1024)),
                                     TErrorKind::ekFormat);
                kept.Header = header->text;
            }
            if (uid)
                kept.Uid = uid;
            return;
        }
        const TEarlier before = earlier.take(message.sequence);
        earlierBytes -= before.Header.size();
        const quint32 messageUid = uid ? uid : before.Uid;
        const auto slot = slotOf.constFind(byUid ? messageUid : message.sequence);
        if (slot == slotOf.cend() || done[size_t(*slot)])
            return;
        done[size_t(*slot)] = true;
        found[*slot].Uid = messageUid;
        const QByteArrayView fields = header ? QByteArrayView(header->text) : QByteArrayView(before.Header);
        if (ownOnly && !IsOwnUpload(fields, *structure, account))
            return;
        found[*slot].Entries = MakeFileInfos(mailbox, byUid ? 0 : int(message.sequence), messageUid,
                                             uidValidity, fields, *structure);
    };
    complete = true;
    for (const QByteArray& set : CompactSequenceSets(numbers, MostSetBytes)) {
        const TImapResult result = byUid ? imap.uidFetchEach(set, items, each, MostReplyBytes)
                                         : imap.fetchEach(set, items, each, MostReplyBytes);
        complete = complete && result.ok();
    }
    for (qsizetype i = 0; i < found.size(); ++i)
        complete = complete && done[size_t(i)] && found[i].Uid != 0;
    return found;
}
