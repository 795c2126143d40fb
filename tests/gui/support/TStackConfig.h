#pragma once

#include <QString>

struct TMailStack;

// Writes a settings file that points the window at the test mail stack: IMAP with implicit TLS,
// submission with STARTTLS, the login's credentials reused for SMTP, the stack's CA trusted.
void WriteStackSettings(const QString& settingsFile, const TMailStack& stack);
