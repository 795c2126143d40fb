#pragma once

#include <QString>

class TCliContext;

// The environment variable a script can hand the password in.
inline constexpr char PasswordVariable[] = "STOWBOX_PASSWORD";

// --user, else the user name of the last successful login.
QString ResolveUserName(TCliContext& context);

// The first line of --password-file, else STOWBOX_PASSWORD, else asked for without echo when
// standard input is a terminal. Throws ECliError saying how to give it when none of them does.
QString ResolvePassword(TCliContext& context, const QString& userName);
