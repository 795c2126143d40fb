#pragma once

#include <stdexcept>
#include <string>

// An IMAP exchange failed: wrong connection state, an unasked BYE, a reply that breaks the
// grammar, a literal over the size cap. Refused commands (NO/BAD) are results, not errors.
class EImapError : public std::runtime_error {
public:
    explicit EImapError(const std::string& message) : std::runtime_error(message) {}
};
