/*
 * Counts nested engine calls, so that BusyChanged is emitted only when the outermost begins and
 * ends.
 */
#include "ui/TEngineBusy.h"

TEngineBusy::TScope::TScope(TEngineBusy& busy) : FBusy(busy) {
    if (FBusy.FDepth++ == 0)
        emit FBusy.BusyChanged(true);
}

TEngineBusy::TScope::~TScope() {
    if (--FBusy.FDepth == 0)
        emit FBusy.BusyChanged(false);
}
