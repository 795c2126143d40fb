#pragma once

#include <QByteArray>

// Longest header line written before folding.
inline constexpr qsizetype FoldedLineLength = 78;

// RFC 5322 section 2.2.3: one header line ("Name: value", no CR LF) folded into lines of at most
// FoldedLineLength characters where it can be. It breaks after a space or a comma outside double
// quotes and never inside the field name; the white space ending a piece is dropped and the next
// line starts with one space. A space break is taken only after the first space of a run, so the
// line unfolds to exactly the text it was. A comma break unfolds with one space more, so it is taken
// only at or beyond commaBreaksFrom, where the caller knows a reader skips that space.
// Returns the folded line, pieces joined by CR LF.
QByteArray FoldHeaderLine(QByteArrayView line, qsizetype commaBreaksFrom = 0);
