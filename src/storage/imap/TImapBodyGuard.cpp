/*
 * Checks what the server sends as a body section against what was asked before a sink sees it. A
 * streamed literal enters through begin, which records its sequence number; settle later walks the
 * finished reply, pairs its items with those records and delivers the unpaired ones itself. A
 * mismatch ends in refuse, which throws.
 */
#include "storage/imap/TImapBodyGuard.h"

#include "storage/imap/EImapError.h"

#include <QCoreApplication>

namespace {

// "BODY[2]" and "BODY[2]<0>" give "2"; false for any other item name.
bool sectionOfItem(const QByteArray& name, QByteArray& section) {
    if (!name.startsWith("BODY["))
        return false;
    // In "BODY[2]<0>" the '<' is at 7, so close is 6 and the section is the one character at 5.
    // "BODY[]" has close at 5 and gives an empty section.
    qsizetype close = name.size() - 1;
    if (name.endsWith('>'))
        close = name.lastIndexOf('<') - 1;
    if (close < 5 || name[close] != ']')
        return false;
    section = name.mid(5, close - 5);
    return true;
}

} // namespace

TImapBodyGuard::TImapBodyGuard(TImapBodySink& sink, QByteArrayView section, quint32 number, bool byUid,
                               QString peer)
    : m_sink(sink), m_section(section.toByteArray()), m_number(number), m_byUid(byUid),
      m_peer(std::move(peer)) {}

void TImapBodyGuard::refuse(const TImapBodySection& section) const {
    QString message = QCoreApplication::translate("Stowbox", "message %1").arg(section.sequence);
    if (m_byUid && section.uid != 0)
        message += QCoreApplication::translate("Stowbox", " (UID %1)").arg(section.uid);
    const QString asked = m_number == 0 ? QString()
                          : m_byUid     ? QCoreApplication::translate("Stowbox", " of UID %1").arg(m_number)
                                    : QCoreApplication::translate("Stowbox", " of message %1").arg(m_number);
    throw EImapError(QCoreApplication::translate(
                         "Stowbox",
                         "The server %1 sent BODY[%2] of %3 when BODY[%4]%5 was asked for; the data "
                         "was refused and the transfer stopped.")
                         .arg(m_peer, QString::fromLatin1(section.section), message,
                              QString::fromLatin1(m_section), asked));
}

// RFC 3501 section 6.4.5: a FETCH names one message; RFC 3501 section 6.4.8: a UID FETCH reply
// carries the UID.
void TImapBodyGuard::begin(const TImapBodySection& section) {
    // A UID of 0 cannot be judged yet and passes here; settle checks it when the reply is
    // complete.
    const bool otherMessage = m_number != 0 && (m_byUid ? section.uid != 0 && section.uid != m_number
                                                        : section.sequence != m_number);
    const bool again = m_number != 0 && !m_streamed.isEmpty();
    if (section.section.compare(m_section, Qt::CaseInsensitive) != 0 || otherMessage || again)
        refuse(section);
    m_streamed.append(section.sequence);
    m_sink.begin(section);
}

// Gives the sink the same order of calls as a literal. begin stays outside the try, so a refused
// section gets no end.
void TImapBodyGuard::deliver(const TImapBodySection& section, const QByteArray& text) {
    begin(section);
    try {
        if (!text.isEmpty())
            m_sink.write(text);
        m_sink.progress(text.size());
    } catch (...) {
        try {
            m_sink.end(false);
        } catch (...) {
        }
        throw;
    }
    m_sink.end(true);
}

void TImapBodyGuard::settle(const TImapResult& result) {
    QList<quint32> streamed = m_streamed;
    for (const TImapFetchedMessage& message : result.fetched()) {
        for (const auto& [name, value] : message.items) {
            QByteArray section;
            if (!sectionOfItem(name, section) || value.isNil())
                continue;
            const TImapBodySection seen{message.sequence, section, value.text.size(),
                                        message.uid().value_or(0)};
            // A reply without a UID reads as 0 here, so it is refused too.
            if (m_byUid && m_number != 0 && seen.uid != m_number)
                refuse(seen);
            // Each record cancels one item. A second copy of the section is therefore delivered,
            // and begin refuses it when a single message was asked for.
            if (const qsizetype at = streamed.indexOf(message.sequence); at >= 0) {
                streamed.removeAt(at);
                continue;
            }
            deliver(seen, value.text);
        }
    }
}
