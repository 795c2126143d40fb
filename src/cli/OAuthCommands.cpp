// login --oauth and logout: the account's OAuth sign-in, kept with the settings' secrets.
#include "cli/CliCommands.h"
#include "cli/CliCredentials.h"
#include "cli/CliErrors.h"
#include "cli/TCliContext.h"
#include "oauth/TBrowserSignIn.h"
#include "oauth/TDeviceSignIn.h"
#include "oauth/TOAuthClient.h"
#include "oauth/TOAuthTokens.h"
#include "settings/SettingsKeys.h"
#include "settings/UConfig.h"
#include "storage/mime/VisibleText.h"

#include <QCommandLineParser>

namespace {

// How long the browser's answer is waited for.
constexpr int BrowserTimeoutSeconds = 300;

} // namespace

// RFC 8628 where a device address is set, else RFC 8252's loopback flow.
TOAuthGrant SignInWithOAuth(TCliContext& context, const QString& userName) {
    // Ends with the grant stored and the account switched to OAuth. Both flows wait for the user
    // and leave by exception when they fail, so the settings below change only after a grant has
    // arrived.
    TConfig& config = context.Config();
    const TOAuthClient client = TOAuthClient::FromConfig(config);
    TOAuthGrant grant;
    // The device flow is preferred: the authorization address is not looked at when a device
    // address is set.
    if (!client.DeviceUrl.isEmpty()) {
        TDeviceSignIn device(client);
        const TDeviceSignIn::TPrompt prompt = device.Start();
        context.Out() << "To sign in " << userName << ", open " << VisibleText(prompt.VerificationUri)
                      << " on any device and enter the code " << VisibleText(prompt.UserCode) << '\n';
        // This second address is optional in the provider's answer, so its line is printed only
        // when there is one.
        if (!prompt.VerificationUriComplete.isEmpty())
            context.Out() << "(or open " << VisibleText(prompt.VerificationUriComplete) << ")\n";
        // Whole minutes, rounded down: 1800 seconds show as 30, and 1799 as 29.
        context.Out() << "Waiting for the sign-in (" << prompt.ExpiresIn / 60 << " minutes at most)...\n";
        // Wait blocks until the user has acted, so the address and code must leave the buffer
        // first or nobody could act on them.
        context.Out().flush();
        grant = device.Wait();
    } else {
        if (client.AuthorizeUrl.isEmpty())
            throw ECliError(
                QStringLiteral("No authorization address is set: config set OAuthAuthorizeUrl URL."),
                TErrorKind::ekUsage);
        // Run calls back with the address once it has one, and the lambda prints and flushes it
        // before the wait for the browser. The timeout of 300 seconds is passed on as it is and
        // shown as 5 minutes.
        grant = TBrowserSignIn::Run(
            client, userName,
            [&](const QUrl& url) {
                // FullyEncoded keeps spaces and other special characters percent-encoded, so the
                // address can be copied in one piece.
                context.Out() << "To sign in " << userName
                              << ", open this address in a browser on this computer:\n"
                              << url.toString(QUrl::FullyEncoded) << '\n'
                              << "Waiting for the browser (" << BrowserTimeoutSeconds / 60
                              << " minutes at most)...\n";
                context.Out().flush();
            },
            BrowserTimeoutSeconds);
    }
    // RunLogin builds its session after this call, so that session already finds the new method in
    // the settings.
    config.SetAuthMethod(QLatin1String(SettingsKeys::AuthOAuth2));
    TOAuthTokens(config, userName).Store(grant);
    context.Out() << "Signed in; " << userName << " now signs in with OAuth 2.0 (AuthMethod oauth2).\n";
    return grant;
}

int RunLogout(TCliContext& context, const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Deletes the stored OAuth sign-in (the refresh token) of the user; the next command needs login "
        "--oauth again."));
    if (!context.Parse(parser, QStringLiteral("logout"), args))
        return 0;
    if (!parser.positionalArguments().isEmpty())
        throw ECliUsage(
            QStringLiteral("logout takes no arguments (the user name goes before it: --user NAME)."));
    const QString userName = ResolveUserName(context);
    TOAuthTokens tokens(context.Config(), userName);
    // Has to be asked before SignOut, which removes what it looks at. SignOut runs in either case,
    // and a user without a sign-in gets a different message but the same exit code 0.
    const bool was = tokens.IsSignedIn();
    tokens.SignOut();
    context.Out() << (was ? "Signed out " : "There was no stored sign-in of ") << userName << '\n';
    // AuthMethod is left as it was, which is why the next command asks for a new OAuth login
    // rather than a password.
    return 0;
}
