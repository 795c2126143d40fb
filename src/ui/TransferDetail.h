#pragma once

#include <QString>

// The progress window's second line: "12.5 MiB of 500 MiB, 4.2 MiB/s, 1:56 left, file 2 of 3".
// total -1: not known; elapsedMs: since the file began; count 1 leaves out the file's place.
QString TransferDetail(qint64 done, qint64 total, qint64 elapsedMs, int index, int count);
// m:ss below an hour, h:mm:ss above.
QString DurationText(qint64 seconds);
