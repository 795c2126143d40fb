#pragma once

#include <stdexcept>
#include <string>

// A connection to a mail server could not be made or was lost: name resolution, TCP, TLS,
// time-outs, or the peer closing the socket. The message names host and port.
class EConnectionError : public std::runtime_error {
public:
    explicit EConnectionError(const std::string& message) : std::runtime_error(message) {}
};
