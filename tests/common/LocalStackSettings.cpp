#include "LocalStackSettings.h"

#include "settings/UConfig.h"

void WriteLocalStackSettings(const QString& settingsFile, const QString& host, quint16 imapsPort,
                             quint16 submissionPort, const QString& caFile) {
    TConfig config(settingsFile);
    config.SetImapServer(host);
    config.SetImapPort(imapsPort);
    config.SetImapSSL(true);
    config.SetSMTPServer(host);
    config.SetSMTPPort(submissionPort);
    config.SetSMTPTLS(true);
    config.SetSMTPRequiresLogin(true);
    config.SetSMTPReuseCredentials(true);
    config.SetSMTPUser(QString());
    config.SetSMTPPassword(QString());
    config.SetCaFile(caFile);
    config.SetConnectTimeout(10);
    config.SetReadTimeout(60);
    config.SetDeliveryTimeout(60);
    // A pass phrase of its own, so the window has no notice of the shared one to show.
    config.SetContainerPassphrase(LocalStackPassphrase);
}
