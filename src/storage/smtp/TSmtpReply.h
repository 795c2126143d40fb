#pragma once

#include <QByteArray>
#include <QByteArrayList>

// One complete server reply: its three-digit code and its lines as sent, line ends removed.
struct TSmtpReply {
    int code = 0;
    QByteArrayList lines; // "250-first", "250 last"

    // The text after the code of each line ("first", "last").
    QByteArrayList texts() const;
    // The lines joined by "\n", for messages: the server's own words.
    QByteArray joined() const { return lines.join('\n'); }
};
