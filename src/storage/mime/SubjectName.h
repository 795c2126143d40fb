#pragma once

#include <QString>

// The word every stored-file Subject begins with; the listing searches for it.
inline constexpr char SubjectTag[] = "STOWBOX";

// ":" + name with each double quote written as "?" and then each "_" as "|" + ":".
QString EncodeSubjectName(const QString& name);

// The text with each "?" turned into a double quote and then each "|" into "_"; nothing else.
QString DecodeSubjectName(const QString& text);

// The Subject of a stored file: the tag, the escaped name, "," and the plain size in decimal.
QString StoredFileSubject(const QString& fileName, qint64 plainSize);
