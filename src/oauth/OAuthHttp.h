#pragma once

#include <QJsonObject>
#include <QUrl>
#include <QUrlQuery>

// One form POST to an authorization server (RFC 6749 section 3.2), blocking in a local event
// loop, and its JSON answer. An answer with an "error" member is returned, not thrown: the
// callers know which errors are theirs to handle. No connection, a time-out or an answer that is
// not a JSON object throw EOAuthError (ekUnreachable, ekFormat).
QJsonObject PostOAuthForm(const QUrl& url, const QUrlQuery& form, int timeoutSeconds = 30);

// "error: description" of an error answer, for messages.
QString OAuthErrorText(const QJsonObject& answer);
