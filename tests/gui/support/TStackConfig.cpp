#include "TStackConfig.h"

#include "TMailStack.h"
#include "UConfig.h"

void WriteStackSettings(const QString& settingsFile, const TMailStack& stack) {
    TConfig config(settingsFile);
    config.SetImapServer(stack.Host);
    config.SetImapPort(stack.ImapsPort);
    config.SetImapSSL(true);
    config.SetSMTPServer(stack.Host);
    config.SetSMTPPort(stack.SubmissionPort);
    config.SetSMTPTLS(true);
    config.SetSMTPRequiresLogin(true);
    config.SetSMTPReuseCredentials(true);
    config.SetSMTPUser(QString());
    config.SetSMTPPassword(QString());
    config.SetCaFile(stack.CaFile);
    config.SetConnectTimeout(10);
    config.SetReadTimeout(30);
    config.SetDeliveryTimeout(60);
}
