#pragma once

#include "storage/imap/TImapBodySink.h"

#include <QByteArrayList>
#include <QList>

#include <optional>

// Records what a body sink is told: a readable event log, the bytes, the progress counts.
// failAfter makes write() throw once that many bytes have arrived.
class TRecordingBodySink : public TImapBodySink {
public:
    QByteArrayList events; // "begin 5 [2] 26", "end complete", "end failed"
    QByteArray data;
    QList<qint64> progressCounts;
    std::optional<qint64> failAfter;
    bool keepData = true; // false: count the bytes only
    qint64 received = 0;

    void begin(const TImapBodySection& s) override {
        events << "begin " + QByteArray::number(s.sequence) + " [" + s.section + "] " +
                      QByteArray::number(s.size);
    }
    void write(QByteArrayView chunk) override;
    void progress(qint64 received) override { progressCounts << received; }
    void end(bool complete) override { events << (complete ? "end complete" : "end failed"); }
};
