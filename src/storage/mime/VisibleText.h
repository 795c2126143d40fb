#pragma once

#include <QString>

// Text from a server or a stored name made safe to show on a terminal or in a dialog: C0 and C1
// controls, DEL, the bidi marks, embeddings, overrides and isolates (U+061C, U+200E, U+200F,
// U+202A-U+202E, U+2066-U+2069) and the line and paragraph separators (U+2028, U+2029) become
// visible escapes like "\u001b" and "\u202e"; all other text, non-ASCII letters included, stays as
// it is. A backslash that would read as such an escape ("\u202e" typed into a name) is shown as
// "\u005c", so no name looks like another. Apply it once: it is not idempotent.
QString VisibleText(const QString& text);

// The controls alone, as VisibleText shows them, backslashes left as they are: for lines that may
// hold VisibleText already (an error message naming a file) and must not carry a raw control.
// Applying it twice gives the same text.
QString VisibleControls(const QString& text);
