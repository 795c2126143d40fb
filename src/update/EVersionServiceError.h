#pragma once

#include <QString>
#include <stdexcept>

// The version service could not be asked or gave no usable answer: the message is the SOAP
// fault's text or the HTTP layer's, naming the service's address where it helps.
class EVersionServiceError : public std::runtime_error {
public:
    explicit EVersionServiceError(const QString& message) : std::runtime_error(message.toStdString()) {}
};
