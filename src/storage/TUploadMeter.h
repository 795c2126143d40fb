#pragma once

#include "storage/TTransferProgress.h"

class TStorageSession;
struct TOutgoingMessage;
class TStoredMessageComposer;

// The one progress meter of an upload: Begin when a file's first message starts, Advance as its
// bytes go (with a cancel check after each piece), End when the server took its last message.
class TUploadMeter {
public:
    // cancelled: what a cancel says, %1 the file's name ("... before it was delivered.").
    TUploadMeter(TStorageSession& session, int fileCount, QString cancelled);

    // A message starts; a new file's first message ends the file before it that is still open.
    void Start(const TOutgoingMessage& message, const TStoredMessageComposer& composer);
    // bytes of the current message went out. A cancel thrown here drops the connection before
    // the message is complete, so the server keeps none of it.
    void Sent(qint64 bytes);
    // The server took the file's last message.
    void EndFile();
    // The open file goes again from its first message: no End for it.
    void Restart() { FOpen = false; }
    // Filing into the folder: Begin (count files), Advance per filed file, End.
    void Filing(TTransferStep step, int index, int count, const QString& name = {});
    // Ends the upload on every path.
    void Finished();

private:
    TStorageSession& FSession;
    QString FCancelled;
    TTransferProgress FProgress;
    bool FOpen = false; // a file has begun and not ended
    // The part of the file the current message carries.
    qint64 FPieceOffset = 0;
    qint64 FPieceLength = 0;
};
