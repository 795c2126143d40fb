/*
 * Turns errors into message text with a hint on what to do next. ErrorText() puts the exception's
 * own text first and adds at most one hint, chosen by error kind or else by refusal reason through
 * ReasonHint(). IsConnectionFailure() relies on the same ErrorKindOf() classification, while
 * LoginRefusedText() works from the server name alone.
 */
#include "ui/ErrorText.h"

#include "base/EStowboxError.h"

#include <QCoreApplication>

namespace {

// Refusals with a plain next step.
QString ReasonHint(TRefusalReason reason) {
    switch (reason) {
    case TRefusalReason::rrExists:
        return QCoreApplication::translate("ErrorText",
                                           "A folder of that name exists already: choose another name.");
    case TRefusalReason::rrMissing:
        return QCoreApplication::translate(
            "ErrorText",
            "It is no longer on the server: choose Refresh (F5) to see the folders as they are.");
    // Empty means no hint.
    default:
        return QString();
    }
}

} // namespace

QString LoginRefusedText(const QString& imapServer) {
    QString text = QCoreApplication::translate("ErrorText", "Username and password do not match.");
    // The comparison is exact, so " IMAP.Gmail.com" matches only after this.
    const QString host = imapServer.trimmed().toLower();
    if (host == u"imap.gmail.com" || host == u"imap.googlemail.com")
        text +=
            u'\n' + QCoreApplication::translate(
                        "ErrorText", "If using GMail, please be sure to enable IMAP in your GMail settings.");
    return text;
}

bool IsConnectionFailure(const std::exception& error) {
    switch (ErrorKindOf(error)) {
    case TErrorKind::ekUnreachable:
    case TErrorKind::ekConnection:
    // Counts as a connection failure here, though ErrorText() has no hint for this kind itself.
    case TErrorKind::ekCertificate:
        return true;
    default:
        return false;
    }
}

QString ErrorText(const std::exception& error) {
    QString text = QString::fromUtf8(error.what());
    QString hint;
    // The kind is tested before the reason, so an unreachable server gets its own hint whatever
    // reason the error carries.
    const TErrorKind kind = ErrorKindOf(error);
    if (kind == TErrorKind::ekUnreachable)
        hint = QCoreApplication::translate(
            "ErrorText",
            "The server is not reachable: check that it is running, and its name and port in Options.");
    else if (kind == TErrorKind::ekConnection)
        hint =
            QCoreApplication::translate("ErrorText", "Check the server, port and SSL settings in Options.");
    else if (const auto* own = dynamic_cast<const EStowboxError*>(&error))
        hint = ReasonHint(own->Reason());
    if (!hint.isEmpty())
        text += QLatin1Char('\n') + hint;
    return text;
}
