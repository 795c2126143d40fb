/*
 * Counts a chunk, and stores it if asked, before the limit check, so the chunk that reaches
 * failAfter is recorded too.
 */
#include "TRecordingBodySink.h"

#include <stdexcept>

void TRecordingBodySink::write(QByteArrayView chunk) {
    received += chunk.size();
    if (keepData)
        data.append(chunk);
    if (failAfter && received >= *failAfter)
        throw std::runtime_error("The disk is full.");
}
