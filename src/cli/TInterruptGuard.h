#pragma once

#include "storage/TStorageEngine.h"

#include <QString>

// Ctrl-C during an engine command. The first asks the engine to cancel at its next safe point
// (nothing half-sent is delivered, what was delivered is still filed); the second exits at once
// with status 130 after printing the last note, which says what waits in Inbox. One at a time.
class TInterruptGuard {
public:
    explicit TInterruptGuard(TStorageEngine& engine);
    ~TInterruptGuard();
    TInterruptGuard(const TInterruptGuard&) = delete;
    TInterruptGuard& operator=(const TInterruptGuard&) = delete;

    // What the second Ctrl-C prints; set it whenever what waits in Inbox changes.
    static void SetNote(const QString& note);
};
