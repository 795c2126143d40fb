#pragma once

#include "base/EStowboxError.h"

#include <QCoreApplication>

// Set-up errors of a cipher: an unusable key size, a key that could not be derived.
class ECipherError : public EStowboxError {
public:
    explicit ECipherError(const QString& message) : EStowboxError(TErrorKind::ekInternal, message) {}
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
class EContainerError : public EStowboxError {
public:
    explicit EContainerError(const QString& message, TErrorKind kind = TErrorKind::ekLocalFile)
        : EStowboxError(kind, message) {}
};

// A format-2 container that did not verify (altered, cut short, reordered, sealed with another
// pass phrase or for another name), or one this program does not read. The message is what
// callers append to "it is".
class EContainerDamaged : public EContainerError {
public:
    EContainerDamaged()
        : EContainerDamaged(
              QCoreApplication::translate("Stowbox", "damaged or encrypted with another pass phrase")) {}
    explicit EContainerDamaged(const QString& what) : EContainerError(what, TErrorKind::ekFormat) {}
};
