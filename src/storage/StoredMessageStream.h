#pragma once

#include "storage/TSha256.h"
#include "storage/net/TChunkPipe.h"

#include <QByteArray>
#include <QFile>

#include <functional>

class QIODevice;
class TBlowfish;
class TFormat2Writer;
class TStoredMessageComposer;

// The stored-file message on its way out, whichever way it is sent: the file is read and
// encrypted on a thread of its own (a producer filling the pipe) while the caller's thread
// encodes the message into the sink, so the cipher's time overlaps the sending.

// Reads one part of a file: at most Left bytes, or with Left -1 to its end (so a file that grew
// shows), adding what it reads to Whole when given, and to its own digest when Expected says
// what that must come to.
struct TPieceReader {
    QFile& File;
    qint64 Left;
    TSha256* Whole;
    TSha256 Own;
    QByteArray Expected;

    qsizetype Read(char* data, qsizetype size);
    // Throws when the part read differs from the one Expected was computed from.
    void Check(const QString& name);
};

// The digest of length bytes of the file from offset, also added to whole.
QByteArray HashRange(QFile& file, qint64 offset, qint64 length, TSha256& whole, const QString& name);

// Format 1: Blowfish-CBC over the part's size bytes; one byte more shows a file that grew.
void ProduceFormat1(TPieceReader& file, qint64 size, TBlowfish& cipher, TChunkPipe& pipe);
// Format 2: the header, then sealed chunks until the writer is finished.
void ProduceFormat2(TPieceReader& file, TFormat2Writer& writer, TChunkPipe& pipe);
// Writes the whole message to sink while produce fills the pipe; either side stops the other
// when it fails, and a read error reaches the composer as its input's error.
void SendMessageText(const TStoredMessageComposer& composer, const std::function<void(TChunkPipe&)>& produce,
                     QIODevice& sink);
