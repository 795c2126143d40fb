#pragma once

#include <QString>
#include <stdexcept>

// Set-up errors of a cipher: an unusable key size, a key that could not be derived.
class ECipherError : public std::runtime_error {
public:
    explicit ECipherError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// A block cipher used before it was keyed.
class EBlockCipherError : public ECipherError {
public:
    using ECipherError::ECipherError;
};

// A digest fed or finished before it was started.
class EHashError : public ECipherError {
public:
    using ECipherError::ECipherError;
};

// A container or plain file that could not be read, written or accepted; the message names the file.
class EContainerError : public std::runtime_error {
public:
    explicit EContainerError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// A format-2 container that did not verify: altered, cut short, reordered, or sealed with
// another pass phrase. The message is what callers append to the container's name.
class EContainerDamaged : public EContainerError {
public:
    EContainerDamaged() : EContainerError(QStringLiteral("damaged or encrypted with another pass phrase")) {}
};
