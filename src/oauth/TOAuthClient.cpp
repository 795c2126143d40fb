/*
 * Copies the OAuth settings into a TOAuthClient value and refuses to return one that no token
 * request could be made with. The result is a snapshot, so a setting changed later takes effect
 * only with the next call.
 */
#include "oauth/TOAuthClient.h"

#include "settings/EConfigError.h"
#include "settings/UConfig.h"

#include <QCoreApplication>

TOAuthClient TOAuthClient::FromConfig(const TConfig& config) {
    TOAuthClient client;
    client.Provider = config.OAuthProvider();
    client.AuthorizeUrl = QUrl(config.OAuthAuthorizeUrl());
    client.TokenUrl = QUrl(config.OAuthTokenUrl());
    client.DeviceUrl = QUrl(config.OAuthDeviceUrl());
    client.Scopes = config.OAuthScopes();
    client.ClientId = config.OAuthClientId();
    client.ClientSecret = config.OAuthClientSecret();
    client.ReadTimeout = config.ReadTimeout();
    // Only the token address and the client ID are required here. AuthorizeUrl, DeviceUrl, Scopes
    // and ClientSecret may come back empty, so a caller that needs one of them must test it.
    if (client.TokenUrl.isEmpty())
        throw EConfigError(QCoreApplication::translate(
                               "Stowbox", "No authorization server is set for the OAuth sign-in: choose a "
                                          "provider (config set OAuthProvider google|microsoft) or set "
                                          "OAuthTokenUrl and OAuthAuthorizeUrl."),
                           TErrorKind::ekUsage);
    if (client.ClientId.isEmpty())
        throw EConfigError(QCoreApplication::translate(
                               "Stowbox", "No OAuth client ID is set: register one with the provider and set "
                                          "it in Options or with: config set OAuthClientId ID"),
                           TErrorKind::ekUsage);
    return client;
}
