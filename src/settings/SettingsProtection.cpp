#include "settings/SettingsProtection.h"

#include "BuildSettings.h"
#include "crypto/TBlowfish.h"
#include "crypto/TMd5.h"

// A fresh cipher per value: the chain must start at the initialisation vector every time.
static void KeyForSettings(TBlowfish& cipher) {
    cipher.InitFromPassphrase<TMd5>(QByteArray(BuildSettings::SettingsProtectionKey));
}

QString ProtectSettingText(const QString& plain) {
    TBlowfish cipher;
    KeyForSettings(cipher);
    return cipher.ProtectText(plain.toUtf8());
}

QString UnprotectSettingText(const QString& stored) {
    TBlowfish cipher;
    KeyForSettings(cipher);
    return QString::fromUtf8(cipher.UnprotectText(stored));
}
