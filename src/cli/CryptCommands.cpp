/*
 * Encrypts a local file into a container and decrypts one back. Both commands first go through
 * ParseCryptArgs, which settles the input, the output name and the format and refuses an existing
 * output before any work starts. They then write through LocalNames.WriteAs, which hands their
 * function the path to write to. A format-2 container is tied to a name, so RunEncrypt derives the
 * binding from the output's name and RunDecrypt from the input's, and the two must agree.
 */
#include "cli/CliCommands.h"
#include "cli/CliErrors.h"
#include "cli/TCliContext.h"
#include "crypto/Container.h"
#include "settings/UConfig.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>

namespace {

// Appended by encrypt and cut off by decrypt when no output is named, so the default names lead
// back to each other.
const QString CrpSuffix = QStringLiteral(".crp");

// What ParseCryptArgs hands to either command. An empty SetId means that --set-id was not given,
// and RunDecrypt then binds to the file's own name.
struct TCryptArgs {
    QString Input;
    QByteArray Output; // bytes: the name need not be UTF-8
    // ParseCryptArgs overwrites this from --format or the setting. For encrypt it chooses the
    // writer; for decrypt 2 demands format 2, while 1 lets both formats through.
    int Format = 1;
    QByteArray SetId; // decrypt: the chunk set a chunk's container belongs to
};

// A saved chunk's container is bound to its file's name, its place and its set's id (the
// message's X-Stowbox-Chunk field): "big.iso.chunk-002-of-003.crp" with the id.
TContainerBinding ChunkBinding(const QString& containerPath, const QByteArray& setId) {
    // The pattern has no ".crp", so it counts on LocalContainerBinding giving the name without it.
    // The first group is greedy: in a name with two chunk endings only the last is split off.
    static const QRegularExpression chunkName(QStringLiteral("^(.+)\\.chunk-(\\d+)-of-(\\d+)$"));
    const TContainerBinding local = LocalContainerBinding(containerPath);
    const QRegularExpressionMatch match = chunkName.match(local.Name);
    if (!match.hasMatch())
        throw ECliUsage(
            QStringLiteral("--set-id is for a chunk's container, named NAME.chunk-NNN-of-NNN.crp; "
                           "%1 is not.")
                .arg(QDir::toNativeSeparators(containerPath)));
    // toInt drops the leading zeros, so "big.iso.chunk-002-of-003" gives the name "big.iso", place
    // 2 and count 3.
    return {match.captured(1), setId, match.captured(2).toInt(), match.captured(3).toInt()};
}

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
    const QCommandLineOption format(
        QStringLiteral("format"),
        QStringLiteral("Container format 1 or 2 (default: the ContainerFormat setting)."),
        QStringLiteral("N"));
    const QCommandLineOption setId(
        QStringLiteral("set-id"),
        QStringLiteral("A chunk's container: the id of its set, from the message's X-Stowbox-Chunk field."),
        QStringLiteral("HEX"));
    parser.addOption(output);
    parser.addOption(force);
    parser.addOption(format);
    // Declared for decrypt alone, so encrypt neither lists it in its help nor knows it as an
    // option.
    if (QLatin1String(command) == QLatin1String("decrypt"))
        parser.addOption(setId);
    if (!context.Parse(parser, QString::fromLatin1(command), args))
        return std::nullopt;
    if (parser.positionalArguments().size() != 1)
        throw ECliUsage(QStringLiteral("%1 takes exactly one file.").arg(QLatin1String(command)));

    TCryptArgs result;
    result.Input = parser.positionalArguments().constFirst();
    // The command is tested first because QCommandLineParser warns when it is asked about an
    // option that was not added to it.
    if (QLatin1String(command) == QLatin1String("decrypt") && parser.isSet(setId)) {
        result.SetId = QByteArray::fromHex(parser.value(setId).toLatin1());
        // fromHex skips characters that are not hex digits, so the size alone proves little: 32
        // digits with a "-" among them still give 16 bytes. Encoding the bytes again and comparing
        // catches that. Upper-case digits are accepted, since the typed text is lowered first.
        if (result.SetId.size() != 16 || result.SetId.toHex() != parser.value(setId).toLower().toLatin1())
            throw ECliUsage(QStringLiteral("--set-id takes the 32 hex digits of the id, not \"%1\".")
                                .arg(parser.value(setId)));
    }
    // An explicit --format wins over the setting. Spaces around the digit are ignored, but "02" is
    // refused because the text itself is compared.
    if (parser.isSet(format)) {
        const QString value = parser.value(format).trimmed();
        if (value != u"1" && value != u"2")
            throw ECliUsage(QStringLiteral("--format takes 1 or 2, not \"%1\".").arg(parser.value(format)));
        result.Format = value.toInt();
    } else {
        result.Format = context.Config().ContainerFormat();
    }
    // The name is handled as bytes from here on, so that adding or cutting the suffix keeps a name
    // that is not UTF-8 unchanged.
    const QByteArray input = context.LocalNames.Bytes(result.Input);
    const QByteArray suffix = CrpSuffix.toLatin1();
    // An empty -o counts as none. Without it encrypt turns "a.txt" into "a.txt.crp" and decrypt
    // turns that into "a.txt"; decrypt of "a.bin" has no name to derive and throws.
    if (!parser.value(output).isEmpty())
        result.Output = context.LocalNames.Bytes(parser.value(output));
    else if (QLatin1String(command) == QLatin1String("encrypt"))
        result.Output = input + suffix;
    else if (input.endsWith(suffix))
        result.Output = input.chopped(suffix.size());
    else
        throw ECliUsage(
            QStringLiteral("%1 does not end in .crp; name the output with -o.").arg(EscapedName(input)));
    // stat takes the output's bytes as they are, without a detour through QString. Any kind of
    // existing entry counts, a directory too.
    struct stat existing {};
    if (!parser.isSet(force) && ::stat(result.Output.constData(), &existing) == 0)
        throw ECliError(
            QStringLiteral("%1 already exists; use --force to replace it.").arg(EscapedName(result.Output)));
    return result;
}

} // namespace

int RunEncrypt(TCliContext& context, const QStringList& args) {
    const auto parsed = ParseCryptArgs(context, "encrypt", args, QStringLiteral("FILE"),
                                       QStringLiteral("Encrypts FILE into a container (default FILE.crp)."));
    if (!parsed)
        return 0;
    TConfig& config = context.Config();
    // Format 1 needs only the pass phrase. Returning here means that no account name or salt is
    // looked up for it.
    if (parsed->Format == 1) {
        context.LocalNames.WriteAs(parsed->Output, [&](const QString& output) {
            EncryptFileTo(parsed->Input, output, config.ContainerPassphrase());
        });
        return 0;
    }
    // The salt of the account the command would log in as, so the run's key is that account's.
    const QString account = context.UserName.isEmpty() ? config.LoadUserName() : context.UserName;
    // The account chosen for this run comes before the saved user name, and a different account
    // can mean a different salt and so a different key.
    const TFormat2Keying keying{config.ContainerPassphrase(), config.ContainerSalt(account), {}};
    // The binding uses parsed->Output, not the path passed to the function: that path is where
    // WriteAs wants the bytes, while decrypt will derive its binding from the name the container
    // finally has.
    context.LocalNames.WriteAs(parsed->Output, [&](const QString& output) {
        EncryptFileToFormat2(parsed->Input, output, keying,
                             LocalContainerBinding(ReadableName(parsed->Output)));
    });
    return 0;
}

int RunDecrypt(TCliContext& context, const QStringList& args) {
    const auto parsed = ParseCryptArgs(
        context, "decrypt", args, QStringLiteral("FILE.crp"),
        QStringLiteral(
            "Decrypts a container, such as an attachment saved from a stored file's message, "
            "into the plain file (default: the name less .crp). Both formats are read; with "
            "--format 2 a container without the format-2 header is refused. A format-2 container is bound "
            "to its name: one renamed after it was written does not verify."));
    if (!parsed)
        return 0;
    // Expecting format 2, a container without its tag is refused: damage to the first bytes must
    // not pass as a format-1 file.
    const TContainerReading reading{context.Config().ContainerPassphrase(), parsed->Format == 2,
                                    parsed->SetId.isEmpty() ? LocalContainerBinding(parsed->Input)
                                                            : ChunkBinding(parsed->Input, parsed->SetId)};
    // Set inside the function below to the format that was really found, which can differ from
    // parsed->Format when that is 1.
    int read = 0;
    context.LocalNames.WriteAs(parsed->Output, [&](const QString& output) {
        read = DecryptAnyFileTo(parsed->Input, output, reading);
    });
    if (context.Verbose)
        context.Err() << "Read " << context.LocalNames.Shown(parsed->Input) << " as container format " << read
                      << (context.Config().UsesSharedPassphrase() ? " with the shared default pass phrase\n"
                                                                  : " with your own pass phrase\n");
    return 0;
}
