#pragma once

#include <QByteArray>
#include <QByteArrayView>

// Where a fetched body section goes while it arrives, instead of being held in memory.
struct TImapBodySection {
    quint32 sequence = 0; // message sequence number of the FETCH response ("* 5 FETCH")
    QByteArray section;   // the text between the brackets: "2", "1.2", "TEXT", "" for BODY[]
    qint64 size = 0;      // bytes the server announced for the literal
    quint32 uid = 0;      // the UID the response named before the literal; 0 when none did
};

// Receives the literal of a BODY[...] reply item in chunks. For each literal: begin once, then
// write and progress for every chunk, then end exactly once, with complete false when the
// transfer failed (connection lost, time-out, or an exception thrown by this sink).
class TImapBodySink {
public:
    virtual ~TImapBodySink() = default;

    virtual void begin(const TImapBodySection& section) = 0;
    virtual void write(QByteArrayView chunk) = 0;
    // Bytes of this literal received so far, after each chunk.
    virtual void progress(qint64 received) { (void)received; }
    virtual void end(bool complete) = 0;
};
