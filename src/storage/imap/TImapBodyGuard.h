#pragma once

#include "storage/imap/TImapBodySink.h"
#include "storage/imap/TImapResult.h"

#include <QByteArray>
#include <QList>
#include <QString>

// Stands between a body fetch and its sink: only the section that was asked for, of the one
// message asked for, reaches the sink, and only once. Anything else is refused with EImapError
// before a byte of it is passed on (or, when the server names the UID only after the literal,
// once the reply is complete, so the caller discards what arrived).
class TImapBodyGuard : public TImapBodySink {
public:
    // number: the one message of the fetch (a UID when byUid), or 0 when the set names several;
    // peer names the server in errors.
    TImapBodyGuard(TImapBodySink& sink, QByteArrayView section, quint32 number, bool byUid, QString peer);

    void begin(const TImapBodySection& section) override;
    void write(QByteArrayView chunk) override { m_sink.write(chunk); }
    void progress(qint64 received) override { m_sink.progress(received); }
    void end(bool complete) override { m_sink.end(complete); }

    // After the tagged reply: checks the UID of every message that carried the section, and
    // hands a section the server sent as a quoted string (Cyrus sends "" for an empty part),
    // which is never streamed, to the sink like a literal.
    void settle(const TImapResult& result);

private:
    [[noreturn]] void refuse(const TImapBodySection& section) const;
    void deliver(const TImapBodySection& section, const QByteArray& text);

    TImapBodySink& m_sink;
    QByteArray m_section;
    quint32 m_number;
    bool m_byUid;
    QString m_peer;
    QList<quint32> m_streamed; // sequence numbers of the literals passed on, in order
};
