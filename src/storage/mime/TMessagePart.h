#pragma once

#include <QByteArray>
#include <QList>

#include <utility>

// Attribute and value pairs of a body part, as the server reports them.
using TBodyParameters = QList<std::pair<QByteArray, QByteArray>>;

// One entry of a message's part list, read from its BODYSTRUCTURE (RFC 3501 section 7.4.2).
struct TMessagePart {
    bool isMultipart = false;
    QByteArray mediaType; // as reported ("APPLICATION", "text"); "multipart" for a multipart body
    QByteArray subtype;
    TBodyParameters params; // Content-Type parameters, among them "name"
    QByteArray id;
    QByteArray description;
    QByteArray encoding;    // transfer encoding as reported ("BASE64", "base64"); empty for a multipart body
    qint64 octets = -1;     // size of the encoded body; -1 when not reported
    QByteArray disposition; // "attachment", "inline" or empty
    TBodyParameters dispositionParams;
    int parentIndex = -1;
    // Section number for BODY[...] ("1", "2", "1.2"); empty for multipart bodies, which are not
    // fetched as a part of their own.
    QByteArray section;

    // Value of the first parameter with this attribute, matched without regard to case.
    static QByteArray Find(const TBodyParameters& params, QByteArrayView attribute, bool* found = nullptr) {
        for (const auto& [name, value] : params) {
            if (name.compare(attribute, Qt::CaseInsensitive) == 0) {
                if (found)
                    *found = true;
                return value;
            }
        }
        if (found)
            *found = false;
        return {};
    }
};
