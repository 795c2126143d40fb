#pragma once

#include <QString>

#include <algorithm>
#include <functional>

// What a transfer is doing: sending a file's message, filing sent messages into their folder, or
// receiving a stored file.
enum class TTransferPhase { tpSending, tpFiling, tpReceiving };

// Begin and End bracket one file (Sending: End once the server took the message; Filing: the
// whole filing run); Finished ends an upload on every path, failed or not.
enum class TTransferStep { tsBegin, tsAdvance, tsEnd, tsFinished };

// One progress report of an upload or a download. Byte counts are of the file's own (plain)
// bytes, so front ends show what the user knows; the wire counts serve those that show the wire.
struct TTransferProgress {
    TTransferPhase Phase = TTransferPhase::tpSending;
    TTransferStep Step = TTransferStep::tsBegin;
    int FileIndex = 0; // from 0
    int FileCount = 0;
    QString Name;
    qint64 BytesDone = 0;
    qint64 BytesTotal = -1; // -1 when not known
    qint64 WireDone = 0;
    qint64 WireTotal = 0;
    int Format = 0; // on a download's End: the container format that was read

    // The Begin of file index of count, name of bytesTotal plain bytes, in phase.
    static TTransferProgress Begin(TTransferPhase phase, int index, int count, const QString& name,
                                   qint64 bytesTotal) {
        TTransferProgress progress;
        progress.Phase = phase;
        progress.FileIndex = index;
        progress.FileCount = count;
        progress.Name = name;
        progress.BytesTotal = bytesTotal;
        return progress;
    }
};

using TTransferProgressHook = std::function<void(const TTransferProgress&)>;

// The plain bytes behind wireDone of wireTotal encoded bytes of a piece of plainLength bytes: in
// proportion while both are known (headers and line breaks count on the wire too), else as base64
// carries them.
inline qint64 PlainShare(qint64 plainLength, qint64 wireDone, qint64 wireTotal) {
    if (wireTotal > 0 && plainLength >= 0)
        return std::min(plainLength, qint64(double(plainLength) * wireDone / wireTotal));
    return wireDone / 4 * 3;
}
