#pragma once

#include <QString>

// Text from a server or a stored name made safe to show on a terminal or in a dialog: C0 and C1
// controls, DEL, and the bidi embedding, override and isolate controls (U+202A-U+202E,
// U+2066-U+2069) become visible escapes like "\u001b" and "\u202e"; all other text, non-ASCII
// letters included, stays as it is. Applying it twice gives the same text.
QString VisibleText(const QString& text);
