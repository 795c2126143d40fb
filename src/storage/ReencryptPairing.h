#pragma once

#include <QByteArray>
#include <QList>

// What reading one stored copy of a name showed: in the target format and readable with the new
// pass phrase (current), readable only as it was stored before (old: it needs a new copy), or not
// readable at all. Sha256 is of the plain file, for current and old copies.
enum class TCopyState { csCurrent, csOld, csUnreadable };

struct TCopyReading {
    TCopyState State = TCopyState::csUnreadable;
    QByteArray Sha256;
};

// What to do with each copy. An old copy whose plain file a current copy of the same name holds
// already (a run stopped between storing the new copy and deleting the old one) only loses its old
// copy; that current copy is its partner and serves no other old copy.
enum class TCopyAction {
    caSkip,       // current, and no old copy's partner
    caPartner,    // current: the verified new copy of the old copy at Partner
    caDeleteOld,  // old: its new copy (at Partner) is stored and verified
    caStore,      // old: store a new copy, verify it, then delete this one
    caLeaveAlone, // unreadable
};

struct TCopyPlan {
    TCopyAction Action = TCopyAction::caLeaveAlone;
    qsizetype Partner = -1;
};

// The plan for the copies of one name in one folder, in the same order. An old copy takes the
// first current copy with the same plain file that no earlier old copy took, so two equal files
// stored under one name each keep a copy.
QList<TCopyPlan> PlanCopies(const QList<TCopyReading>& copies);
