#pragma once

#include <QString>

struct TMessagePart;

// The value of the part's "name" parameter (attribute case ignored), plain with its encoded-words
// decoded or in the forms of RFC 2231 (see FindParameterValue). A part without one falls back to
// the "filename" of its disposition; empty when neither exists.
QString ExtractPartFileName(const TMessagePart& part);

// The plain file name a stored part lists under: its name less the last four characters (the
// container suffix, whatever they are) with the Subject escape undone.
QString StoredFileName(const TMessagePart& part);
