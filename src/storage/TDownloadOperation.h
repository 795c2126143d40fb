#pragma once

#include "storage/TFileInfo.h"

#include <QString>
#include <QStringList>

class TDownloadSink;
class TStorageSession;

// Downloads of listed files. Files are addressed by UID within the UIDVALIDITY the listing saw,
// so an expunge by another client can never make us act on the wrong message. A destination
// keeps its old content unless the whole file arrived.
class TDownloadOperation {
public:
    explicit TDownloadOperation(TStorageSession& session) : FSession(session) {}

    // Listed files of one folder, each to its own path, in the same order.
    void Download(const TFileInfos& files, const QStringList& destinations);

    // The stored part of one message into the sink; throws when the server refuses it or sends
    // nothing.
    static void FetchPartInto(TStorageSession& session, const TFileInfo& file, TDownloadSink& sink);
    // Throws when the finished sink wrote another size than the listing recorded.
    static void RequireListedSize(const TFileInfo& file, const TDownloadSink& sink);

private:
    // RFC 3501 section 6.4.5: UID FETCH uid (BODY[section]), streamed into the destination.
    void Fetch(const TFileInfo& file, const QString& destination, int index, int count);

    TStorageSession& FSession;
};
