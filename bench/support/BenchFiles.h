#pragma once

#include <QString>

// Test data and checks shared by the benchmarks.

// A file of pseudo-random bytes (no run the cipher or the encoding could shortcut).
bool WritePatternFile(const QString& path, qint64 size);
bool SameContent(const QString& a, const QString& b);
// VmHWM of this process: the most resident memory it has had, in KiB; -1 when unreadable.
long PeakRssKib();
