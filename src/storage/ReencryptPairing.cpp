/*
 * Plans in two passes: current copies are marked caSkip first, because the pairing pass finds free
 * partners by that mark.
 */
#include "storage/ReencryptPairing.h"

QList<TCopyPlan> PlanCopies(const QList<TCopyReading>& copies) {
    QList<TCopyPlan> plans(copies.size());
    for (qsizetype i = 0; i < copies.size(); ++i) {
        if (copies[i].State == TCopyState::csCurrent)
            plans[i].Action = TCopyAction::caSkip;
    }
    for (qsizetype i = 0; i < copies.size(); ++i) {
        if (copies[i].State != TCopyState::csOld)
            continue;
        plans[i].Action = TCopyAction::caStore;
        for (qsizetype j = 0; j < copies.size(); ++j) {
            if (plans[j].Action == TCopyAction::caSkip && copies[j].Sha256 == copies[i].Sha256) {
                // No longer caSkip, so with two equal old copies and one current, the second old
                // one stays caStore.
                plans[j] = {TCopyAction::caPartner, i};
                plans[i] = {TCopyAction::caDeleteOld, j};
                break;
            }
        }
    }
    return plans;
}
