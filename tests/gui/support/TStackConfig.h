#pragma once

#include <QString>

struct TMailStack;

// Writes a settings file that points the window at the test mail stack: IMAP with implicit TLS,
// submission with STARTTLS, the login's credentials reused for SMTP, the stack's CA trusted.
void WriteStackSettings(const QString& settingsFile, const TMailStack& stack);

// A version service address where nothing listens (loopback port 1): the window's start-up check
// fails at once, silently, and nothing leaves the machine.
inline const QString UnreachableVersionService =
    QStringLiteral("http://127.0.0.1:1/services/VersionInfo.asmx");
