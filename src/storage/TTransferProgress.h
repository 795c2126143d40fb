#pragma once

#include <QString>

#include <functional>

// What a transfer is doing: sending a file's message, filing sent messages into their folder, or
// receiving a stored file.
enum class TTransferPhase { Sending, Filing, Receiving };

// Begin and End bracket one file (Sending: End once the server took the message; Filing: the
// whole filing run); Finished ends an upload on every path, failed or not.
enum class TTransferStep { Begin, Advance, End, Finished };

// One progress report of an upload or a download. Byte counts are of the file's own (plain)
// bytes, so front ends show what the user knows; the wire counts serve those that show the wire.
struct TTransferProgress {
    TTransferPhase Phase = TTransferPhase::Sending;
    TTransferStep Step = TTransferStep::Begin;
    int FileIndex = 0; // from 0
    int FileCount = 0;
    QString Name;
    qint64 BytesDone = 0;
    qint64 BytesTotal = -1; // -1 when not known
    qint64 WireDone = 0;
    qint64 WireTotal = 0;
};

using TTransferProgressHook = std::function<void(const TTransferProgress&)>;
