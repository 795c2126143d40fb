#pragma once

#include "storage/EStorageError.h"
#include "storage/imap/TImapResponse.h"

// A refused CREATE, DELETE or RENAME in the user's terms, by the reply's response code
// (RFC 5530): "The folder a/b already exists on the server". Without a code that says more,
// what followed by the server's text. The server's own text stays in ServerText() either way.
// path: the folder acted on; target: the new path of a rename (empty otherwise).
EStorageError FolderRefusal(const TImapResponse& reply, const QString& what, const QString& path,
                            const QString& target = {});
