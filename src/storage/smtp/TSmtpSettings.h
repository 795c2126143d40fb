#pragma once

#include "storage/net/TEndpoint.h"

#include <QString>

// How to reach and log in to the submission server.
struct TSmtpSettings {
    // Host, port, CA file and time-outs. implicitTls is ignored: SMTP starts in the clear and is
    // upgraded with STARTTLS when startTls is set.
    TEndpoint endpoint;
    bool startTls = true;
    // Authentication is on exactly when the user name is non-empty.
    QString userName;
    QString password;
    // When set, the login is OAUTHBEARER or XOAUTH2 with this token instead of the password.
    QByteArray accessToken;
};
