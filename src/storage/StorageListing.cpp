// Listing a folder's stored files: one search, then headers and structures in a few FETCHes.
#include "storage/TChunkSets.h"
#include "storage/UGMailStorage.h"
#include "storage/imap/ImapValue.h"
#include "storage/imap/TImapCommand.h"
#include "storage/mime/SubjectName.h"

#include <QHash>

namespace {

// Messages per FETCH: keeps command lines and replies well inside common server limits.
constexpr qsizetype FetchBatch = 500;

// "3:5,9" from ascending or unordered numbers; the reply order is restored by the caller.
QByteArray SequenceSet(QList<quint32> numbers) {
    std::sort(numbers.begin(), numbers.end());
    QByteArray set;
    for (qsizetype i = 0; i < numbers.size();) {
        qsizetype j = i;
        while (j + 1 < numbers.size() && numbers[j + 1] <= numbers[j] + 1)
            ++j;
        if (!set.isEmpty())
            set += ',';
        set += QByteArray::number(numbers[i]);
        if (numbers[j] != numbers[i])
            set += ':' + QByteArray::number(numbers[j]);
        i = j + 1;
    }
    return set;
}

struct TFetchedItems {
    quint32 Uid = 0;
    QByteArray Header;
    ImapValue Structure; // NIL until the server sends one
};

} // namespace

// RFC 3501 sections 6.4.4 and 6.4.5. Messages flagged \Deleted are left out: until an expunge
// they would keep every deleted or moved file listed.
TFileInfos TGmailStorageImpl::ListFiles(const QString& folder) {
    TConnectionScope scope(*this);
    return ListMailbox(ToMailboxName(folder));
}

TFileInfos TGmailStorageImpl::ListInbox() {
    TConnectionScope scope(*this);
    return ListMailbox(QString::fromLatin1(InboxMailbox));
}

TFileInfos TGmailStorageImpl::ListMailbox(const QString& mailbox) {
    FImap.select(mailbox);
    const TImapResult search =
        FImap.search(TImapCommand().atom("UNDELETED").atom("SUBJECT").string(kSubjectTag));
    const QList<quint32> numbers = search.ok() ? FImap.searchResult() : QList<quint32>();
    const quint32 uidValidity = FImap.uidValidity();

    TFileInfos files;
    for (qsizetype start = 0; start < numbers.size(); start += FetchBatch) {
        const QList<quint32> batch = numbers.mid(start, FetchBatch);
        const TImapResult fetch = FImap.fetch(SequenceSet(batch), "(UID RFC822.HEADER BODYSTRUCTURE)");
        QHash<quint32, TFetchedItems> items;
        items.reserve(batch.size());
        for (const TImapFetchedMessage& message : fetch.fetched()) {
            TFetchedItems& entry = items[message.sequence];
            if (const auto uid = message.uid())
                entry.Uid = *uid;
            if (const ImapValue* header = message.item("RFC822.HEADER"); header && header->isText())
                entry.Header = header->text;
            if (const ImapValue* structure = message.item("BODYSTRUCTURE"); structure && structure->isList())
                entry.Structure = *structure;
        }
        for (const quint32 number : batch) {
            const TFetchedItems entry = items.value(number);
            files += MakeFileInfos(mailbox, static_cast<int>(number), entry.Uid, uidValidity, entry.Header,
                                   entry.Structure);
        }
    }
    return GroupChunkSets(files);
}
