#pragma once

#include <QByteArray>
#include <QString>

class TCliContext;

// The environment variable a script can hand the password in.
inline constexpr char PasswordVariable[] = "STOWBOX_PASSWORD";

// --user, else the user name of the last successful login.
QString ResolveUserName(TCliContext& context);

// The first line of --password-file, else STOWBOX_PASSWORD, else asked for without echo when
// standard input is a terminal. Throws ECliError saying how to give it when none of them does.
QString ResolvePassword(TCliContext& context, const QString& userName);

// The first line of a file that holds a secret, without its line break; what names the file in
// errors ("password file"). Throws ECliError when it cannot be read or its first line is empty.
QByteArray ReadSecretFile(const QString& path, const QString& what);
