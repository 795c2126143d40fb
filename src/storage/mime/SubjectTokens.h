#pragma once

#include <QStringList>

// The token list of a decoded Subject: colons read as double quotes, everything up to the first ">"
// dropped, the name escape undone, then split into plain and quoted tokens at white space and
// commas, with every double quote removed. A stored file's Subject gives the tag, the name (spaces
// and commas included) and the size.
QStringList SubjectTokens(const QString& subject);

// The plain size listed for fileName: the token after the first one equal to fileName (case
// ignored; a leading tag word is skipped), read as a decimal number; -1 when there is no such
// token or it is not a number.
qint64 SizeFromTokens(const QStringList& tokens, const QString& fileName);
