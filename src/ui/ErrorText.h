#pragma once

#include <QString>

#include <exception>

// An error as the window shows it: the error's own text, then what the user can do about it
// where there is something to do.
QString ErrorText(const std::exception& error);

// A refused login: the familiar words, and the Gmail setting to check where the server is Gmail's.
QString LoginRefusedText(const QString& imapServer);

// Whether the error shows the account's server out of reach, so the window is not connected.
bool IsConnectionFailure(const std::exception& error);
