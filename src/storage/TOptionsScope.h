#pragma once

#include "storage/TStorageSession.h"

// Other options for the session while it lives; the earlier ones back on every path.
class TOptionsScope {
public:
    TOptionsScope(TStorageSession& session, const TStorageOptions& options)
        : FSession(session), FSaved(session.Options()) {
        FSession.SetOptions(options);
    }
    ~TOptionsScope() { FSession.SetOptions(FSaved); }
    TOptionsScope(const TOptionsScope&) = delete;
    TOptionsScope& operator=(const TOptionsScope&) = delete;

private:
    TStorageSession& FSession;
    TStorageOptions FSaved;
};
