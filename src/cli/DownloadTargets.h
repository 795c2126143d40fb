#pragma once

#include "storage/TFileInfo.h"

#include <QString>
#include <QStringList>

// Where get writes each of files, in the same order. One file: output is the file's path, or an
// existing directory to put it in; several: output is the directory (it must exist). An empty
// output means the current directory. Each name from the server is reduced to one safe file
// name; files that would land on the same path are numbered ("x (2).txt"), so none replaces
// another. Every path is checked before anything is written: an existing file is an error
// unless force is true, an existing directory or a missing parent always is.
QStringList PlanDownloadTargets(const TFileInfos& files, const QString& output, bool force);
