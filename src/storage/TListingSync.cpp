/*
 * Brings a cached listing up to date by asking the server only for what changed since. Open must
 * come first: it picks the mode the server allows, selects the folder and records its state, while
 * Take gathers the changes that a QRESYNC answer brings along. Update then marks known messages as
 * gone and collects unknown UIDs as candidates, from those gathered changes, from a CHANGEDSINCE
 * fetch or from a full UID search, and FetchListable turns candidates into entries. Wherever the
 * answers do not add up, Update returns nothing and the caller lists the folder cold.
 */
#include "storage/TListingSync.h"

#include "storage/TListOperation.h"
#include "storage/TMailboxCommands.h"
#include "storage/TStorageSession.h"
#include "storage/imap/ImapSets.h"
#include "storage/imap/TImapCommand.h"
#include "storage/mime/SubjectName.h"

#include <algorithm>

namespace {

// Longest UID set per command, as the cold listing's FETCH.
constexpr qsizetype MostSetBytes = 8000;
// A FETCH reply of UID, FLAGS and MODSEQ.
constexpr qint64 MostFlagsReplyBytes = 64 * 1024;

// RFC 3501 section 2.3.2.
bool FlaggedDeleted(const TImapFetchedMessage& message) {
    // Without FLAGS a message counts as not deleted; if it is unknown, the UNDELETED search in
    // FetchListable still decides about it.
    const ImapValue* flags = message.item("FLAGS");
    if (!flags)
        return false;
    for (const ImapValue& flag : flags->items) {
        if (flag.text.compare("\\Deleted", Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

// The known snapshot is kept as a pointer and must outlive this object. It may be null for Open,
// but Update and the methods that look up known messages need it.
TListingSync::TListingSync(TStorageSession& session, const TFolder& folder, const TListingSnapshot* known)
    : FSession(session), FFolder(folder), FKnown(known) {}

// RFC 7162 sections 3.1.8 and 3.2.3: QRESYNC must be enabled before a SELECT may carry it.
bool TListingSync::Open() {
    TImapClient& imap = FSession.Imap();
    using TExtensions = TStorageOptions::TListingExtensions;
    const TExtensions extensions = FSession.Options().ListingExtensions;
    if (extensions != TExtensions::leNone) {
        if (extensions == TExtensions::leOffered && imap.hasCapability("QRESYNC")) {
            // The enable's own result is not used; isEnabled() is asked again, and if QRESYNC did
            // not take effect the mode falls through to CONDSTORE below.
            if (!imap.isEnabled("QRESYNC"))
                imap.enable("QRESYNC");
            if (imap.isEnabled("QRESYNC"))
                FMode = TMode::smQresync;
        }
        // QRESYNC includes CONDSTORE, so either capability will do here.
        if (FMode == TMode::smPlain && (imap.hasCapability("CONDSTORE") || imap.hasCapability("QRESYNC")))
            FMode = TMode::smCondstore;
    }
    const TImapClient::TUntaggedHandler take = [this](const TImapResponse& response) { Take(response); };
    const auto select = [&](const QString& wire) {
        // There must be a known mod-sequence to resume from. With UIDVALIDITY 7 and mod-sequence
        // 120 the SELECT carries (QRESYNC (7 120)).
        if (FMode == TMode::smQresync && FKnown && FKnown->HighestModSeq != 0) {
            // Tells Update that the changes come with the SELECT itself and need no fetch of their
            // own.
            FResynced = true;
            const QByteArray state =
                QByteArray::number(FKnown->UidValidity) + ' ' + QByteArray::number(FKnown->HighestModSeq);
            return imap.select(wire, TImapCommand().atom("(QRESYNC (" + state + "))"), take);
        }
        if (FMode == TMode::smCondstore)
            return imap.select(wire, TImapCommand().atom("(CONDSTORE)"), take);
        // With QRESYNC enabled a plain SELECT reports HIGHESTMODSEQ as well.
        return imap.select(wire);
    };
    if (!TMailboxCommands(FSession).Open(FFolder, select))
        return false;
    // The state is recorded right after the SELECT, before Update's searches and fetches: what
    // arrives during those lies beyond it and is found by the next sync.
    FSelected.UidValidity = imap.uidValidity();
    FSelected.UidNext = imap.uidNext();
    FSelected.Exists = imap.exists();
    // In plain mode 0 is stored, so a later sync from this snapshot compares by UID search
    // whatever the server then offers.
    FSelected.HighestModSeq = FMode == TMode::smPlain ? 0 : imap.highestModSeq();
    return true;
}

// RFC 7162 section 3.2.5.1: VANISHED (EARLIER) and FETCH (UID FLAGS MODSEQ) answer the SELECT.
void TListingSync::Take(const TImapResponse& response) {
    if (response.name() == "VANISHED") {
        // The UID set is the last item, after the (EARLIER) tag: 41,43:45 yields the ranges 41 to
        // 41 and 43 to 45. A set that cannot be parsed raises FDoubt, since a removal might
        // otherwise be missed.
        const ImapValue& set = response.data.last();
        const auto ranges = set.isText() ? ParseSequenceSet(set.text) : std::nullopt;
        if (!ranges)
            FDoubt = true;
        else
            FVanished += *ranges;
        return;
    }
    const std::optional<TImapFetchedMessage> message = TImapFetchedMessage::from(response);
    const std::optional<quint32> uid = message ? message->uid() : std::nullopt;
    // A change without a usable UID cannot be matched to a known message, so it makes Update give
    // up rather than ignore it.
    if (!uid || *uid == 0)
        FDoubt = true;
    else
        FChanged.insert(*uid, FlaggedDeleted(*message));
}

qsizetype TListingSync::IndexOf(quint32 uid) const {
    const TListedMessages& messages = FKnown->Messages;
    // Needs the known messages in ascending UID order. With UIDs 3, 7 and 9, 7 gives index 1 and 8
    // gives -1.
    const auto at = std::lower_bound(messages.cbegin(), messages.cend(), uid,
                                     [](const TListedMessage& m, quint32 u) { return m.Uid < u; });
    return at != messages.cend() && at->Uid == uid ? at - messages.cbegin() : -1;
}

// What the changed messages say: flagged \Deleted, a known one goes; a message not known that is
// not flagged may be one to list.
bool TListingSync::ApplyChanged(std::vector<bool>& gone, QList<quint32>& candidates) const {
    // A known message that is not flagged needs nothing, as its headers and structure cannot
    // change under the same UID. One whose \Deleted flag was taken back is not in the snapshot and
    // so becomes a candidate.
    for (auto it = FChanged.cbegin(); it != FChanged.cend(); ++it) {
        const qsizetype index = IndexOf(it.key());
        if (it.value()) {
            if (index >= 0)
                gone[size_t(index)] = true;
        } else if (index < 0) {
            candidates << it.key();
        }
    }
    // True even when only flags changed, so that the newer mod-sequence gets saved.
    return !FChanged.isEmpty();
}

// RFC 3501 section 6.4.8: UID SEARCH UNDELETED; known messages it does not find are gone, and
// with candidates, what it finds that is not known may be listable.
bool TListingSync::DropUnlisted(std::vector<bool>& gone, QList<quint32>* candidates) {
    TImapClient& imap = FSession.Imap();
    if (!imap.uidSearch(TImapCommand("UNDELETED")).ok())
        return false;
    QList<quint32> undeleted = imap.searchResult();
    imap.clearSearchResult();
    // The server need not send the numbers in order, and the binary search below needs them
    // sorted. With 3, 7 and 9 known and 3, 9 and 12 found, 7 is marked gone and 12 becomes a
    // candidate.
    std::sort(undeleted.begin(), undeleted.end());
    const TListedMessages& messages = FKnown->Messages;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        if (!std::binary_search(undeleted.cbegin(), undeleted.cend(), messages[i].Uid))
            gone[size_t(i)] = true;
    }
    // Null when the caller already has its candidates from the changed messages.
    if (candidates) {
        for (const quint32 uid : undeleted) {
            if (IndexOf(uid) < 0)
                *candidates << uid;
        }
    }
    return true;
}

// The candidates the cold listing would list: its own search, limited to their UIDs, then their
// headers and structures.
std::optional<TListedMessages> TListingSync::FetchListable(QList<quint32> candidates) {
    // Sorted and without duplicates, neighbouring UIDs can share a range, which keeps the sets
    // short.
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    TImapClient& imap = FSession.Imap();
    QList<quint32> listable;
    for (const QByteArray& set : CompactSequenceSets(candidates, MostSetBytes)) {
        // The same conditions as in ListSelected, so a synced listing and a cold one agree on what
        // is a stored file.
        const TImapResult search = imap.uidSearch(
            TImapCommand("UID").atom(set).atom("UNDELETED").atom("SUBJECT").string(SubjectTag));
        if (!search.ok())
            return std::nullopt;
        listable += imap.searchResult();
    }
    imap.clearSearchResult();
    // Fetch answers in the order given, and Update's merge needs ascending UIDs.
    std::sort(listable.begin(), listable.end());
    listable.erase(std::unique(listable.begin(), listable.end()), listable.end());
    bool complete = false;
    TListedMessages fetched = TListOperation(FSession).Fetch(FFolder, listable, true, complete);
    // A message missing here must not be passed over: once the new mod-sequence is saved, it would
    // not come up again until it changed.
    if (!complete)
        return std::nullopt;
    return fetched;
}

std::optional<std::pair<TListedMessages, bool>> TListingSync::Update() {
    const TListingSnapshot& known = *FKnown;
    const TListingSnapshot& now = FSelected;
    // Under another UIDVALIDITY the old UIDs say nothing about the messages now there, and within
    // one UIDVALIDITY UIDNEXT cannot fall; either way the snapshot is no base to build on.
    if (FDoubt || now.UidValidity == 0 || now.UidValidity != known.UidValidity || now.UidNext < known.UidNext)
        return std::nullopt;
    // Both sides must have mod-sequences; a snapshot saved without one takes the full UID search
    // below.
    const bool modSeqs = FMode != TMode::smPlain && known.HighestModSeq != 0;
    if (modSeqs && (now.HighestModSeq == 0 || now.HighestModSeq < known.HighestModSeq))
        return std::nullopt;
    std::vector<bool> gone(size_t(known.Messages.size()), false);
    QList<quint32> candidates;
    const bool sameState = now.UidNext == known.UidNext && now.Exists == known.Exists &&
                           now.HighestModSeq == known.HighestModSeq;
    // A different state has to be saved even if the listing comes out the same, for instance after
    // mail arrived that holds no stored file.
    bool changed = !sameState;
    if (modSeqs && FResynced) {
        // Walks the known messages inside the range, not the range's numbers, so a very wide range
        // costs no more than the listing. With 3, 7 and 9 known, 5:8 marks only 7.
        for (const auto& [low, high] : FVanished) {
            const auto first = std::lower_bound(known.Messages.cbegin(), known.Messages.cend(), low,
                                                [](const TListedMessage& m, quint32 u) { return m.Uid < u; });
            for (auto at = first; at != known.Messages.cend() && at->Uid <= high; ++at)
                gone[size_t(at - known.Messages.cbegin())] = true;
        }
        // ApplyChanged has to stand first: behind a true operand of || it would be skipped and its
        // marks and candidates lost.
        changed = ApplyChanged(gone, candidates) || !FVanished.isEmpty() || changed;
    } else if (modSeqs) {
        if (sameState)
            return std::pair{known.Messages, false};
        // RFC 7162 section 3.1.4: every message changed or added since the known mod-sequence.
        TImapClient& imap = FSession.Imap();
        bool doubt = false;
        // CHANGEDSINCE 120 answers with messages whose mod-sequence is above 120. Expunged
        // messages do not appear in it, hence the count that follows.
        const TImapResult fetch = imap.uidFetchEach(
            "1:*", "(UID FLAGS)",
            [&](const TImapFetchedMessage& message) {
                const std::optional<quint32> uid = message.uid();
                if (!uid || *uid == 0)
                    doubt = true;
                else
                    FChanged.insert(*uid, FlaggedDeleted(message));
            },
            MostFlagsReplyBytes, "(CHANGEDSINCE " + QByteArray::number(known.HighestModSeq) + ")");
        if (!fetch.ok() || doubt)
            return std::nullopt;
        // The result can be ignored, as changed is already true once the states differ.
        ApplyChanged(gone, candidates);
        // Messages added since the known state are all among the changed ones; what the count
        // still lacks went away.
        qint64 added = 0;
        for (auto it = FChanged.cbegin(); it != FChanged.cend(); ++it)
            added += it.key() >= known.UidNext ? 1 : 0;
        // With 10 messages and UIDNEXT 50 known, UIDs 50 and 51 new and 11 messages now, 10 + 2 -
        // 11 = 1 has gone and the search must find out which. Below zero the server's numbers
        // contradict each other.
        const qint64 went = qint64(known.Exists) + added - qint64(now.Exists);
        if (went < 0)
            return std::nullopt;
        if (went > 0 && !DropUnlisted(gone, nullptr))
            return std::nullopt;
    } else {
        // There is no shortcut for an equal state here: without mod-sequences, a message newly
        // flagged \Deleted leaves UIDNEXT and the count as they were.
        if (!DropUnlisted(gone, &candidates))
            return std::nullopt;
    }
    TListedMessages result;
    result.reserve(known.Messages.size());
    for (qsizetype i = 0; i < known.Messages.size(); ++i) {
        if (!gone[size_t(i)])
            result << known.Messages[i];
        else
            changed = true;
    }
    if (!candidates.isEmpty()) {
        const std::optional<TListedMessages> added = FetchListable(candidates);
        if (!added)
            return std::nullopt;
        // Candidates that turn out not to be listable do not by themselves count as a change.
        if (!added->isEmpty()) {
            changed = true;
            const qsizetype kept = result.size();
            result += *added;
            // Appending would not do, since a message whose \Deleted flag was removed can have a
            // lower UID than known ones: 3 and 9 kept with 7 and 12 added must become 3, 7, 9, 12.
            // Both halves are sorted already and share no UID.
            std::inplace_merge(
                result.begin(), result.begin() + kept, result.end(),
                [](const TListedMessage& a, const TListedMessage& b) { return a.Uid < b.Uid; });
        }
    }
    return std::pair{std::move(result), changed};
}
