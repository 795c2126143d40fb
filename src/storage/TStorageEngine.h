#pragma once

// The engine speaks plain IMAP and SMTP to any provider; its class keeps the name the window's
// design gave it, and the CLI, benchmarks and tests call it by what it is.
class TGmailStorageImpl;
using TStorageEngine = TGmailStorageImpl;
