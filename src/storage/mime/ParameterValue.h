#pragma once

#include "storage/mime/TMessagePart.h"

#include <QString>

#include <optional>

// RFC 2231 section 3, 4: the value of a MIME parameter however it was written: plain
// (attribute="value"), extended (attribute*=charset'language'%XX...), or in numbered sections
// (attribute*0*=..., attribute*1=...), which are joined in order up to the first missing number.
// Extended text is decoded in its charset; a charset QStringDecoder does not know, or bytes that
// are not valid in it, are read as UTF-8 or, failing that, ISO-8859-1. A plain value comes back
// with its quotes removed and encoded-words (RFC 2047) decoded. Attributes match without regard
// to case; the extended forms win over a plain one beside them. nullopt when none is there.
std::optional<QString> FindParameterValue(const TBodyParameters& params, QByteArrayView attribute);
