#pragma once

#include "storage/net/TChunkPipe.h"

#include <QFile>

#include <functional>

class QIODevice;
class TBlowfish;
class TFormat2Writer;
class TStoredMessageComposer;

// The stored-file message on its way out, whichever way it is sent: the file is read and
// encrypted on a thread of its own (a producer filling the pipe) while the caller's thread
// encodes the message into the sink, so the cipher's time overlaps the sending.

// Format 1: Blowfish-CBC over the file's size bytes; one byte more shows a file that grew.
void ProduceFormat1(QFile& file, qint64 size, TBlowfish& cipher, TChunkPipe& pipe);
// Format 2: the header, then sealed chunks until the writer is finished.
void ProduceFormat2(QFile& file, TFormat2Writer& writer, TChunkPipe& pipe);
// Writes the whole message to sink while produce fills the pipe; either side stops the other
// when it fails, and a read error reaches the composer as its input's error.
void SendMessageText(const TStoredMessageComposer& composer, const std::function<void(TChunkPipe&)>& produce,
                     QIODevice& sink);
