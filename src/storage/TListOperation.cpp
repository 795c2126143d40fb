#include "storage/TListOperation.h"

#include "storage/TChunkSets.h"
#include "storage/TMailboxCommands.h"
#include "storage/TOwnUploads.h"
#include "storage/TStorageSession.h"
#include "storage/imap/EImapError.h"
#include "storage/imap/ImapValue.h"
#include "storage/imap/TImapCommand.h"
#include "storage/mime/SubjectName.h"

#include <QCoreApplication>
#include <QHash>

#include <algorithm>

namespace {

// Longest sequence set per FETCH: command lines stay well inside common server limits (Dovecot
// takes 64 KiB), while a folder whose files are all found is one range and one FETCH.
constexpr qsizetype MostSetBytes = 8000;
// One listed message's reply (its header fields and structure) on the wire, and again parsed; the
// headers of messages whose structure is still to come may take as much together.
constexpr qint64 MostReplyBytes = 8 * 1024 * 1024;

// Ascending "3:5,9" sets, as few as the limit allows; the reply order is restored by the caller.
QByteArrayList SequenceSets(QList<quint32> numbers) {
    std::sort(numbers.begin(), numbers.end());
    if (numbers.isEmpty())
        return {};
    QByteArrayList sets{QByteArray()};
    for (qsizetype i = 0; i < numbers.size();) {
        qsizetype j = i;
        while (j + 1 < numbers.size() && numbers[j + 1] <= numbers[j] + 1)
            ++j;
        QByteArray range = QByteArray::number(numbers[i]);
        if (numbers[j] != numbers[i])
            range += ':' + QByteArray::number(numbers[j]);
        if (sets.last().size() + range.size() >= MostSetBytes)
            sets.append(QByteArray());
        if (!sets.last().isEmpty())
            sets.last() += ',';
        sets.last() += range;
        i = j + 1;
    }
    return sets;
}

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

} // namespace

// RFC 3501 sections 6.4.4 and 6.4.5. Messages flagged \Deleted are left out: until an expunge
// they would keep every deleted or moved file listed.
TFileInfos TListOperation::List(const TFolder& folder) {
    TConnectionScope scope(FSession);
    if (!TMailboxCommands(FSession).Open(folder))
        return {};
    TImapClient& imap = FSession.Imap();
    const QString mailbox = folder.MailboxName();
    const TImapResult search =
        imap.search(TImapCommand().atom("UNDELETED").atom("SUBJECT").string(SubjectTag));
    const QList<quint32> numbers = search.ok() ? imap.searchResult() : QList<quint32>();
    const quint32 uidValidity = imap.uidValidity();

    // Each reply becomes its entries as it arrives, in the slot of its number's place in the
    // search result; nothing else of it is kept.
    QHash<quint32, qsizetype> slotOf;
    slotOf.reserve(numbers.size());
    for (qsizetype i = 0; i < numbers.size(); ++i)
        slotOf.insert(numbers[i], i);
    QList<TFileInfos> found(numbers.size());
    // A server may send a message's items in more than one response; what came before its
    // structure waits here.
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
    for (const QByteArray& set : SequenceSets(numbers)) {
        imap.fetchEach(
            set, items,
            [&](const TImapFetchedMessage& message) {
                const auto slot = slotOf.constFind(message.sequence);
                if (slot == slotOf.cend() || !found[*slot].isEmpty())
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
                        earlierBytes += header->text.size();
                        if (earlierBytes > MostReplyBytes)
                            throw EImapError(QCoreApplication::translate(
                                                 "Stowbox",
                                                 "The server sent more than %1 MiB of headers without "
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
                const QByteArrayView fields =
                    header ? QByteArrayView(header->text) : QByteArrayView(before.Header);
                if (ownOnly && !IsOwnUpload(fields, *structure, account))
                    return;
                found[*slot] = MakeFileInfos(mailbox, int(message.sequence), uid ? uid : before.Uid,
                                             uidValidity, fields, *structure);
            },
            MostReplyBytes);
    }
    TFileInfos files;
    for (TFileInfos& entries : found)
        files += std::move(entries);
    return GroupChunkSets(files);
}
