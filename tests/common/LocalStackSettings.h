#pragma once

#include <QString>

// The pass phrase of the settings below, which the tests' own uploads and seeded messages use too.
inline constexpr char LocalStackPassphrase[] = "local stack pass phrase";

// Writes a settings file that points the window at a mail stack on this machine: IMAP with
// implicit TLS, submission with STARTTLS, the login's credentials reused for SMTP, the stack's
// CA trusted, a pass phrase of its own. Shared by the GUI tests and the GUI benchmark (which builds without
// the tests).
void WriteLocalStackSettings(const QString& settingsFile, const QString& host, quint16 imapsPort,
                             quint16 submissionPort, const QString& caFile);
