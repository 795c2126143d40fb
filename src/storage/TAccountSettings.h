#pragma once

#include <QString>

// Where and as whom the engine reaches the account: the IMAP server that stores the files and
// the SMTP server that delivers uploads. An empty SmtpUser sends without AUTH.
struct TAccountSettings {
    QString ImapHost;
    quint16 ImapPort = 993;
    bool ImapTls = true;
    QString ImapUser;
    QString ImapPassword;
    QString SmtpHost;
    quint16 SmtpPort = 587;
    bool SmtpTls = true;
    QString SmtpUser;
    QString SmtpPassword;
};
