#pragma once

#include "storage/mime/TMessagePart.h"

struct ImapValue;

// The part list of a message from its BODYSTRUCTURE value (RFC 3501 section 7.4.2): index 0 the
// whole message (its multipart body, or its one part), then depth first every part, a nested
// multipart body before its own parts. Each entry knows its parent's index and its section
// number. An encapsulated message (message/rfc822) is one part; its inside is not listed.
// A value that is not a body structure gives an empty list; fields a server leaves out stay empty.
QList<TMessagePart> PartsFromBodyStructure(const ImapValue& body);
