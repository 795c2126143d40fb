#pragma once

#include "storage/TFileInfo.h"
#include "storage/TStorageEngine.h"

#include <QString>
#include <QStringList>

// "12 bytes", "1 byte" or "size unknown" (a listed size of -1).
QString SizeText(qint64 size);

// The folder's stored files; a folder the server will not select is an error that names it and
// says where to look. A placeholder (a folder that only holds folders) lists nothing.
TFileInfos ListExistingFolder(TStorageEngine& engine, const QString& folder);

// The entries of a listing of mailbox that the NAMEs on a command line stand for, matched by
// exact file name: in the order of the NAMEs, each entry once. A NAME that matches nothing, or
// several entries while all is false, is an error; the message names every such NAME (and the
// sizes of the candidates), so nothing is done before the whole command line is right.
TFileInfos SelectStoredFiles(const TFileInfos& listing, const QStringList& names, bool all,
                             const QString& mailbox);

// Deleting and moving act on whole messages. One entry per message of selection; an error when
// a message also carries listed files that were not selected, which would go with it.
TFileInfos WholeMessages(const TFileInfos& selection, const TFileInfos& listing);
