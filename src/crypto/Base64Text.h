#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

// Base64 with the alphabet A-Z a-z 0-9 + /, "=" padding, no line breaks.
QString EncodeBase64Text(const QByteArray& bytes);

// Decodes complete groups of four characters; characters after the last complete group are
// ignored. A group gives one byte when its third character is "=", two when only its fourth is,
// three otherwise. Characters outside the alphabet count as zero bits: a damaged value decodes
// to wrong bytes, just as one written under another key does.
QByteArray DecodeBase64Text(QStringView text);
