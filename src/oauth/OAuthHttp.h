#pragma once

#include <QJsonObject>
#include <QUrl>
#include <QUrlQuery>

#include <optional>

// One form POST to an authorization server (RFC 6749 section 3.2), blocking in a local event
// loop, and its JSON answer. An answer with an "error" member is returned, not thrown: the
// callers know which errors are theirs to handle. No connection, an answer too slow or too large
// for TOAuthHttpExchange, or one that is not a JSON object throw EOAuthError (ekUnreachable,
// ekConnection, ekFormat).
// The form as a request body, every value escaped as RFC 6749 appendix B asks.
QByteArray FormBody(const QUrlQuery& form);
QJsonObject PostOAuthForm(const QUrl& url, const QUrlQuery& form, int readTimeoutSeconds);

// The JSON object of an answer's body; nothing when it is not one.
std::optional<QJsonObject> ParseOAuthAnswer(const QByteArray& body);

// "error: description" of an error answer, for messages.
QString OAuthErrorText(const QJsonObject& answer);
