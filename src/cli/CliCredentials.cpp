/*
 * Finds the user name and password for a session by trying sources in a fixed order and throwing
 * ECliError when none gives a value. The password file is read through the same helper that serves
 * other secret files.
 */
#include "cli/CliCredentials.h"

#include "cli/CliErrors.h"
#include "cli/TCliContext.h"
#include "cli/Terminal.h"
#include "settings/UConfig.h"

#include <QFile>

namespace {

// Longer than any password, short enough that a wrong file (an image, a log) is not read whole.
constexpr qint64 MaxPasswordLine = 4096;

} // namespace

QByteArray ReadSecretFile(const QString& path, const QString& what) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ECliError(QStringLiteral("Cannot read the %1 \"%2\": %3.").arg(what, path, file.errorString()));
    QByteArray line = file.readLine(MaxPasswordLine);
    // Strips every trailing CR and LF, so "abc\r\n" gives "abc"; spaces stay, as they may belong
    // to the secret.
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    if (line.isEmpty())
        throw ECliError(QStringLiteral("The %1 \"%2\" holds nothing on its first line.").arg(what, path));
    return line;
}

QString ResolveUserName(TCliContext& context) {
    const QString name = context.UserName.isEmpty() ? context.Config().LoadUserName() : context.UserName;
    if (name.isEmpty())
        throw ECliError(
            QStringLiteral("No user name: give one with --user NAME (after a successful login it is "
                           "remembered)."));
    return name;
}

QString ResolvePassword(TCliContext& context, const QString& userName) {
    // A named file settles the matter: if it cannot be read or is empty, the exception leaves here
    // and no other source is tried.
    if (!context.PasswordFile.isEmpty())
        return QString::fromUtf8(ReadSecretFile(context.PasswordFile, QStringLiteral("password file")));
    const QString variable = qEnvironmentVariable(PasswordVariable);
    // A variable that is set but empty counts as not set.
    if (!variable.isEmpty())
        return variable;
    // Without a terminal nothing is asked, so a script gets the error below instead of waiting for
    // input.
    if (StdinIsTerminal()) {
        const QString typed = ReadSecretLine(QStringLiteral("Password for %1: ").arg(userName));
        if (!typed.isEmpty())
            return typed;
    }
    throw ECliError(
        QStringLiteral("No password: give --password-file FILE, set %1, or run on a terminal to be "
                       "asked for it.")
            .arg(QLatin1String(PasswordVariable)));
}
