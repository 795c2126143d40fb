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

// Why the server refused, where a front end can say what to do about it; rrNone where the reply
// says nothing more than no.
enum class TRefusalReason {
    rrNone,
    rrExists,       // a folder of that name exists already
    rrMissing,      // the folder (or file) is no longer on the server
    rrHasChildren,  // the folder has folders inside it
    rrNoPermission, // the server does not allow it
    rrTooLarge,     // a message passes the server's size limit
    rrOverQuota,    // the account is full
    rrSendingLimit, // the provider stopped sending for a while
};

// The one base of every failure the program reports. The message is what the user reads;
// Where() names the server ("host:port") or the file concerned, ServerText() keeps the server's
// own words exactly (both empty when there is none).
class EStowboxError : public std::runtime_error {
public:
    EStowboxError(TErrorKind kind, const QString& message, const QString& where = {},
                  const QString& serverText = {}, TRefusalReason reason = TRefusalReason::rrNone);

    TErrorKind Kind() const { return FKind; }
    TRefusalReason Reason() const { return FReason; }
    const QString& Where() const { return FWhere; }
    const QString& ServerText() const { return FServerText; }
    QString Message() const { return QString::fromUtf8(what()); }

private:
    TErrorKind FKind;
    QString FWhere;
    QString FServerText;
    TRefusalReason FReason;
};

// The kind of any exception: its own for the family, ekInternal for the rest.
TErrorKind ErrorKindOf(const std::exception& error);
