#include "cli/CliCommands.h"
#include "cli/CliErrors.h"
#include "cli/TCliContext.h"
#include "crypto/Container.h"
#include "settings/UConfig.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

namespace {

const QString CrpSuffix = QStringLiteral(".crp");

struct TCryptArgs {
    QString Input;
    QString Output;
};

// Both commands share their arguments; nullopt means --help was printed.
std::optional<TCryptArgs> ParseCryptArgs(TCliContext& context, const char* command, const QStringList& args,
                                         const QString& inputName, const QString& description) {
    QCommandLineParser parser;
    parser.setApplicationDescription(description);
    parser.addPositionalArgument(inputName, QStringLiteral("The file to read."));
    const QCommandLineOption output({QStringLiteral("o"), QStringLiteral("output")},
                                    QStringLiteral("Writes to <OUT> instead."), QStringLiteral("OUT"));
    const QCommandLineOption force(QStringLiteral("force"),
                                   QStringLiteral("Replaces an existing output file."));
    parser.addOption(output);
    parser.addOption(force);
    if (!context.Parse(parser, QString::fromLatin1(command), args))
        return std::nullopt;
    if (parser.positionalArguments().size() != 1)
        throw ECliUsage(QStringLiteral("%1 takes exactly one file.").arg(QLatin1String(command)));

    TCryptArgs result{parser.positionalArguments().constFirst(), parser.value(output)};
    if (result.Output.isEmpty()) {
        if (QLatin1String(command) == QLatin1String("encrypt"))
            result.Output = result.Input + CrpSuffix;
        else if (result.Input.endsWith(CrpSuffix))
            result.Output = result.Input.chopped(CrpSuffix.size());
        else
            throw ECliUsage(QStringLiteral("%1 does not end in .crp; name the output with -o.")
                                .arg(QDir::toNativeSeparators(result.Input)));
    }
    if (!parser.isSet(force) && QFileInfo::exists(result.Output))
        throw ECliError(QStringLiteral("%1 already exists; use --force to replace it.")
                            .arg(QDir::toNativeSeparators(result.Output)));
    return result;
}

} // namespace

int RunEncrypt(TCliContext& context, const QStringList& args) {
    const auto parsed = ParseCryptArgs(context, "encrypt", args, QStringLiteral("FILE"),
                                       QStringLiteral("Encrypts FILE into a container (default FILE.crp)."));
    if (!parsed)
        return 0;
    EncryptFileTo(parsed->Input, parsed->Output, context.Config().ContainerPassphrase());
    return 0;
}

int RunDecrypt(TCliContext& context, const QStringList& args) {
    const auto parsed = ParseCryptArgs(
        context, "decrypt", args, QStringLiteral("FILE.crp"),
        QStringLiteral("Decrypts a container, such as an attachment saved from a stored file's message, "
                       "into the plain file (default: the name less .crp)."));
    if (!parsed)
        return 0;
    DecryptFileTo(parsed->Input, parsed->Output, context.Config().ContainerPassphrase());
    return 0;
}
