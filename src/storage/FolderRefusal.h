#pragma once

#include "storage/EStorageError.h"
#include "storage/imap/TImapResponse.h"

// RFC 5530: the reason a reply's response code gives (ALREADYEXISTS, NONEXISTENT, HASCHILDREN,
// NOPERM, TOOBIG, OVERQUOTA, LIMIT); rrNone for none of these.
TRefusalReason ReasonOf(const TImapResponse& reply);

// A refused CREATE, DELETE or RENAME in the user's terms, by its reason: "The folder a/b already
// exists on the server". Without a reason that says more, what followed by the server's text.
// The server's own text stays in ServerText() either way. path: the folder acted on; target: the
// new path of a rename (empty otherwise).
EStorageError FolderRefusal(const TImapResponse& reply, TRefusalReason reason, const QString& what,
                            const QString& path, const QString& target = {});
