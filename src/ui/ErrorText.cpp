#include "ui/ErrorText.h"

#include "base/EStowboxError.h"

namespace {

// RFC 5530 response codes that have a plain next step; the engine gives the same reason in its
// own words where the server named no code (Cyrus).
QString ServerCodeHint(const QString& serverText, const QString& message) {
    if (serverText.contains(u"[ALREADYEXISTS]") || message.endsWith(u" already exists on the server"))
        return QStringLiteral("A folder of that name exists already: choose another name.");
    if (serverText.contains(u"[NONEXISTENT]") || message.endsWith(u" does not exist on the server"))
        return QStringLiteral(
            "It is no longer on the server: choose Refresh (F5) to see the folders as they are.");
    return QString();
}

} // namespace

bool IsConnectionFailure(const std::exception& error) {
    switch (ErrorKindOf(error)) {
    case TErrorKind::ekUnreachable:
    case TErrorKind::ekConnection:
    case TErrorKind::ekCertificate:
        return true;
    default:
        return false;
    }
}

QString ErrorText(const std::exception& error) {
    QString text = QString::fromUtf8(error.what());
    QString hint;
    const TErrorKind kind = ErrorKindOf(error);
    if (kind == TErrorKind::ekUnreachable || kind == TErrorKind::ekConnection)
        hint = QStringLiteral("Check the server, port and SSL settings in Options.");
    else if (const auto* own = dynamic_cast<const EStowboxError*>(&error))
        hint = ServerCodeHint(own->ServerText(), own->Message());
    if (!hint.isEmpty())
        text += QLatin1Char('\n') + hint;
    return text;
}
