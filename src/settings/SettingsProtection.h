#pragma once

#include <QString>

// The stored form of the SMTP password: Blowfish CFB-8 under the MD5 of the build's protection
// key, as Base64 text. Each call keys a cipher of its own, so equal passwords store equally.
QString ProtectSettingText(const QString& plain);
QString UnprotectSettingText(const QString& stored);
