#pragma once

#include <QString>

#include <exception>
#include <stdexcept>

// What a front end needs to know of a failure to tell the user what to do next.
enum class TErrorKind {
    ekRefused,      // the server answered and said no
    ekLoginRefused, // the server refused the user name or password
    ekUnreachable,  // no connection could be made (name, port, TLS handshake, time-out)
    ekConnection,   // a connection that was made broke, stalled or was closed
    ekCertificate,  // the server's certificate or host name did not verify
    ekLocalFile,    // a local file or folder could not be read or written
    ekFormat,       // data that breaks its format: a reply, a container, a stored message, a setting
    ekUsage,        // a command line or call that asks for something that cannot be done as asked
    ekCancelled,    // the user stopped it
    ekInternal,     // anything else: a fault of the program
};

// The one base of every failure the program reports. The message is what the user reads;
// Where() names the server ("host:port") or the file concerned, ServerText() keeps the server's
// own words exactly (both empty when there is none).
class EStowboxError : public std::runtime_error {
public:
    EStowboxError(TErrorKind kind, const QString& message, const QString& where = {},
                  const QString& serverText = {});

    TErrorKind Kind() const { return FKind; }
    const QString& Where() const { return FWhere; }
    const QString& ServerText() const { return FServerText; }
    QString Message() const { return QString::fromUtf8(what()); }

private:
    TErrorKind FKind;
    QString FWhere;
    QString FServerText;
};

// The kind of any exception: its own for the family, ekInternal for the rest.
TErrorKind ErrorKindOf(const std::exception& error);
