/*
 * Runs the `config` command from one table: RunConfig parses the words and hands them to
 * ShowSettings or SetSetting, and both work through Rows(). A row carries the setting's key and
 * two functions, one that turns the TConfig value into text and one that parses text and stores
 * it, so a new setting needs a row and no new branch. Bad input ends in ECliUsage, thrown before a
 * setter is called. A secret's value stays out of the listing because its row returns a marker
 * such as "(set)" in place of the value.
 */
#include "BuildSettings.h"
#include "cli/CliCommands.h"
#include "cli/CliErrors.h"
#include "cli/JsonOutput.h"
#include "cli/TCliContext.h"
#include "cli/Terminal.h"
#include "settings/UConfig.h"
#include "storage/mime/VisibleText.h"

#include <QCommandLineParser>
#include <QJsonObject>

#include <algorithm>
#include <functional>
#include <limits>

namespace {

// One row per setting: how `config show` prints it and how `config set` parses it. Secrets are
// shown only as set or not, and read from standard input, never from the command line.
// What a value is in config show --json.
enum class TValueKind { vkText, vkNumber, vkBoolean };

// Key is both the name that is printed and the one FindRow matches. The defaults of the last two
// fields let a plain text row stop after its two functions. The fields are filled by position, so
// a new one belongs at the end or every row and macro has to change.
struct TSettingRow {
    const char* Key;
    std::function<QString(TConfig&)> Show;
    std::function<void(TConfig&, const QString&)> Set;
    // Read by SetSetting alone: it moves the value to standard input and keeps it out of the error
    // message. It does not mask anything in the listing, so the Show of a secret row must return a
    // marker itself.
    bool Secret = false;
    // Only JsonValue uses this, to turn the text from Show back into a typed value. It has to
    // agree with what Show returns: a vkNumber row whose text is no number would come out as 0.
    TValueKind Kind = TValueKind::vkText;
};

// Both bounds belong to the range. For ImapPort (1 to 65535), " 993 " gives 993, while "0",
// "65536", "12.5" and an empty text all throw. The message quotes the text as it was typed, before
// trimming.
int ParseInteger(const char* key, const QString& text, int low, int high) {
    bool ok = false;
    // toInt also clears ok on overflow, so 2147483648 is refused for MaxMessageSize although its
    // upper bound is the largest int and the range test alone could not catch it.
    const int value = text.trimmed().toInt(&ok);
    if (!ok || value < low || value > high)
        throw ECliUsage(QStringLiteral("Invalid value \"%1\" for %2: it takes a whole number from %3 to %4.")
                            .arg(text, QLatin1String(key))
                            .arg(low)
                            .arg(high));
    return value;
}

// Case and outer spaces do not matter: " Yes " is true and "OFF" is false. An empty text matches
// neither list and throws, so a missing value is not taken for false.
bool ParseBoolean(const char* key, const QString& text) {
    const QString t = text.trimmed().toLower();
    if (t == u"true" || t == u"yes" || t == u"on" || t == u"1")
        return true;
    if (t == u"false" || t == u"no" || t == u"off" || t == u"0")
        return false;
    throw ECliUsage(QStringLiteral("%1 takes true or false, not \"%2\".").arg(QLatin1String(key), text));
}

// JsonValue compares its text with "true", so a change of spelling here must be made there as
// well, or every boolean becomes false in the JSON.
QString ShowBoolean(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// The one name gives the key text (#name), the getter c.name() and the setter c.Setname(), so it
// must be spelled as TConfig spells its accessors. The value reaches the setter as typed, without
// trimming.
#define TEXT_ROW(name)                                                                                       \
    TSettingRow {                                                                                            \
#name, [](TConfig & c) { return c.name(); }, [](TConfig & c, const QString& v) { c.Set##name(v); }   \
    }
// ParseInteger runs before the setter, so a refused value leaves the setting as it was. The
// literal false fills Secret, which has to be given for Kind to be reached by position.
#define INT_ROW(name, low, high)                                                                             \
    TSettingRow {                                                                                            \
#name, [](TConfig& c) { return QString::number(c.name()); },                                 \
                [](TConfig& c, const QString& v) { c.Set##name(ParseInteger(#name, v, low, high)); }, false,      \
                TValueKind::vkNumber               \
    }
// The parsed boolean is stored, not the word, so a setting given as "on" is later shown as "true".
#define BOOL_ROW(name)                                                                                           \
    TSettingRow {                                                                                                \
#name,                                                                                                   \
            [](TConfig &                                                                                         \
               c) { return ShowBoolean(c.name()); },                                                             \
                                                  [](TConfig & c,                                                \
                                                     const QString&                                              \
                                                         v) { c.Set##name(ParseBoolean(#name, v)); }, false,     \
                                                                                                   TValueKind::  \
                                                                                                       vkBoolean \
    }

const TSettingRow& FindRow(const QString& key);

// Built on the first call and unchanged until the program ends, which is why FindRow may return a
// reference into it. The text listing follows this order; the JSON does not, since QJsonObject
// sorts its keys.
const std::vector<TSettingRow>& Rows() {
    static const std::vector<TSettingRow> rows = {
        TEXT_ROW(ImapServer),
        INT_ROW(ImapPort, 1, 65535),
        BOOL_ROW(ImapSSL),
        TEXT_ROW(SMTPServer),
        INT_ROW(SMTPPort, 1, 65535),
        BOOL_ROW(SMTPTLS),
        BOOL_ROW(SMTPRequiresLogin),
        BOOL_ROW(SMTPReuseCredentials),
        TEXT_ROW(SMTPUser),
        TSettingRow{"SMTPPassword",
                    [](TConfig& c) {
                        // Only whether a password is stored is told, so a listing can be passed on
                        // without revealing it.
                        return c.SMTPPassword().isEmpty() ? QStringLiteral("(empty)")
                                                          : QStringLiteral("(set)");
                    },
                    [](TConfig& c, const QString& v) { c.SetSMTPPassword(v); }, true},
        TSettingRow{"ContainerPassphrase",
                    [](TConfig& c) {
                        // The comparison is by value: a user who sets a pass phrase equal to the
                        // built-in one still sees "(default)".
                        return c.ContainerPassphrase() == BuildSettings::DefaultContainerPassphrase
                                   ? QStringLiteral("(default)")
                                   : QStringLiteral("(set)");
                    },
                    [](TConfig& c, const QString& v) { c.SetContainerPassphrase(v.toUtf8()); }, true},
        INT_ROW(ContainerFormat, 1, 2),
        BOOL_ROW(ReadFormat1),
        BOOL_ROW(NotifyTransfers),
        BOOL_ROW(ListingCache),
        TEXT_ROW(CaFile),
        INT_ROW(ConnectTimeout, 1, 3600),
        INT_ROW(ReadTimeout, 1, 86400),
        INT_ROW(DeliveryTimeout, 1, 86400),
        TEXT_ROW(UploadMethod),
        INT_ROW(MaxMessageSize, 0, 2147483647),
        TEXT_ROW(AuthMethod),
        TEXT_ROW(OAuthProvider),
        TEXT_ROW(OAuthAuthorizeUrl),
        TEXT_ROW(OAuthTokenUrl),
        TEXT_ROW(OAuthDeviceUrl),
        TEXT_ROW(OAuthScopes),
        TEXT_ROW(OAuthClientId),
        TSettingRow{"OAuthClientSecret",
                    [](TConfig& c) {
                        return c.OAuthClientSecret().isEmpty() ? QStringLiteral("(empty)")
                                                               : QStringLiteral("(set)");
                    },
                    [](TConfig& c, const QString& v) { c.SetOAuthClientSecret(v); }, true},
    };
    return rows;
}

// The match ignores case, so "imapport" finds ImapPort, and callers print row.Key to get the
// table's spelling. The returned reference stays valid, as the table is static.
const TSettingRow& FindRow(const QString& key) {
    QStringList known;
    for (const TSettingRow& row : Rows()) {
        if (key.compare(QLatin1String(row.Key), Qt::CaseInsensitive) == 0)
            return row;
        // Keys are gathered while searching. The list is used only when no row matched, and by
        // then it holds every key for the message.
        known << QLatin1String(row.Key);
    }
    throw ECliUsage(QStringLiteral("There is no setting \"%1\". Settings: %2.").arg(key, known.join(u", ")));
}

// Works from the shown text and not from TConfig, so the JSON and the text listing cannot disagree
// and a secret's marker passes through as a plain string.
QJsonValue JsonValue(const TSettingRow& row, const QString& shown) {
    switch (row.Kind) {
    case TValueKind::vkNumber:
        // A double holds every int exactly, so the largest MaxMessageSize, 2147483647, loses
        // nothing.
        return shown.toDouble();
    case TValueKind::vkBoolean:
        return shown == u"true";
    case TValueKind::vkText:
        break;
    }
    return shown;
}

// Lists every row even when some cannot be read; the result is then 1 instead of 0, so a script
// can tell a partial listing from a full one.
int ShowSettings(TCliContext& context, bool json) {
    int status = 0;
    TConfig& config = context.Config();
    QJsonObject values;
    if (!json)
        context.Out() << "# " << config.FilePath() << '\n';
    for (const TSettingRow& row : Rows()) {
        const QString key = QLatin1String(row.Key);
        // The try is inside the loop so that one setting whose Show throws does not hide the rows
        // after it.
        try {
            const QString shown = row.Show(config);
            if (json)
                values.insert(key, JsonValue(row, shown));
            else
                context.Out() << key << '=' << VisibleText(shown) << '\n';
        } catch (const std::exception& e) {
            // The key stays in the output without a value, as null in JSON and as "KEY=" in text.
            // JSON readers can thus tell a failed read from an empty text, which is "".
            if (json)
                values.insert(key, QJsonValue());
            else
                context.Out() << key << "=\n";
            // The reason goes to Err(), so that Out() still carries one well-formed JSON document.
            context.Err() << "stowbox-cli: " << VisibleControls(QString::fromUtf8(e.what())) << '\n';
            status = 1;
        }
    }
    // Printed only after the loop, since the object has to be complete; in text mode each row was
    // written as it was read.
    if (json) {
        PrintJson(context, QJsonObject{{QStringLiteral("file"), config.FilePath()},
                                       {QStringLiteral("settings"), values},
                                       {QStringLiteral("secrets"), config.SecretPlace()}});
        return status;
    }
    context.Out() << "# SMTPPassword and ContainerPassphrase are kept in " << config.SecretPlace() << '\n';
    context.Out() << "# OAuthClientSecret and the OAuth sign-ins (refresh tokens) are kept there too\n";
    return status;
}

// words holds what followed "set". The checks run from key to word count to content, and the
// setting is touched only by the last step.
int SetSetting(TCliContext& context, const QStringList& words) {
    if (words.isEmpty())
        throw ECliUsage(QStringLiteral("config set needs a KEY and a VALUE."));
    // Looked up before the value is read, so a mistyped key fails at once and does not first
    // prompt for a secret.
    const TSettingRow& row = FindRow(words.at(0));
    QString value;
    if (row.Secret) {
        // A second word is an error and is not silently ignored: the user has just put a secret on
        // the command line and should learn that it was not used.
        if (words.size() != 1)
            throw ECliUsage(QStringLiteral("%1 is read from standard input, never from the command line.")
                                .arg(QLatin1String(row.Key)));
        value = ReadSecretLine(QStringLiteral("%1: ").arg(QLatin1String(row.Key)));
    } else {
        // Unquoted spaces arrive as extra words, so `config set CaFile /my certs/ca.pem` has three
        // and is refused, where taking the first alone would store "/my".
        if (words.size() != 2)
            throw ECliUsage(
                QStringLiteral("config set needs a KEY and one VALUE (quote a value with spaces)."));
        value = words.at(1);
    }
    // A line break or escape in a value would break the file's lines and what `config show` prints.
    if (std::any_of(value.begin(), value.end(), [](QChar c) { return c.category() == QChar::Other_Control; }))
        throw ECliUsage(QStringLiteral("Invalid value%1 for %2: it holds control characters.")
                            .arg(row.Secret ? QString() : QStringLiteral(" \"%1\"").arg(VisibleText(value)),
                                 QLatin1String(row.Key)));
    // For number and boolean rows the parsing happens in here, so this call can still throw
    // ECliUsage, before the setter runs.
    row.Set(context.Config(), value);
    return 0;
}

} // namespace

int RunConfig(TCliContext& context, const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Shows or changes the settings.\n\n"
        "  config show              every setting and its value (secrets as set, empty or default) and\n"
        "                           where the secrets are kept\n"
        "  config set KEY VALUE     changes one setting; SMTPPassword and ContainerPassphrase are read\n"
        "                           from standard input\n\n"
        "UploadMethod: smtp (the default) mails each file to the account and files it from Inbox;\n"
        "append writes it straight into its folder with IMAP APPEND, without SMTP or Inbox. Choose\n"
        "append when the provider limits sending (messages per day, size, attachments) or for many\n"
        "small files, which it stores several to a command."));
    parser.addPositionalArgument(QStringLiteral("show|set"), QStringLiteral("What to do."));
    const QCommandLineOption json = JsonOption();
    parser.addOption(json);
    // A VALUE such as "-1" is a value, not an option.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    if (!context.Parse(parser, QStringLiteral("config"), args))
        return 0;
    QStringList words = parser.positionalArguments();
    // With no words at all the action is empty, matches neither command and ends in the usage
    // error below.
    const QString action = words.isEmpty() ? QString() : words.takeFirst();
    // Options after "show" arrive as words (a VALUE of set may look like one).
    if (action == u"show" && (words.isEmpty() || words == QStringList{QStringLiteral("--json")}))
        return ShowSettings(context, parser.isSet(json) || !words.isEmpty());
    // The word count is left to SetSetting, because it depends on whether the key is a secret.
    if (action == u"set")
        return SetSetting(context, words);
    // "show" with any other word, such as `config show ImapPort`, also ends here, as the test
    // above lets only "--json" follow it.
    throw ECliUsage(QStringLiteral("config takes \"show\" or \"set KEY VALUE\"."));
}
