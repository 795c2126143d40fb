#pragma once

#include <QIODevice>
#include <QString>

// Names the file behind a device for messages ("the stream" when it has none).
QString DeviceName(const QIODevice& device);

// Reads until the buffer is full or the source has nothing more, so a short read cannot end a
// cipher chain or a chunk early. Throws EContainerError naming the file on a read error.
qsizetype ReadFully(QIODevice& source, char* buffer, qsizetype wanted);
