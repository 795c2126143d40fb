#pragma once

#include <QString>

#include <exception>

// An error as the window shows it: the error's own text, then what the user can do about it
// where there is something to do.
QString ErrorText(const std::exception& error);

// Whether the error shows the account's server out of reach, so the window is not connected.
bool IsConnectionFailure(const std::exception& error);
