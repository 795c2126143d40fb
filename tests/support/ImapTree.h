#pragma once

#include "storage/imap/ImapValue.h"

#include <QByteArray>

// Builds an ImapValue from the text of one parenthesised value as a server writes it: lists,
// quoted strings with backslash escapes, NIL, numbers and atoms. Test input only; no literals.
inline ImapValue ImapTree(QByteArrayView text) {
    qsizetype at = 0;
    auto skipSpace = [&] {
        while (at < text.size() && text[at] == ' ')
            ++at;
    };
    auto parse = [&](auto& self) -> ImapValue {
        skipSpace();
        ImapValue value;
        if (text[at] == '(') {
            ++at;
            value.kind = ImapValue::Kind::List;
            for (skipSpace(); text[at] != ')'; skipSpace())
                value.items.append(self(self));
            ++at;
        } else if (text[at] == '"') {
            value.kind = ImapValue::Kind::String;
            for (++at; text[at] != '"'; ++at) {
                if (text[at] == '\\')
                    ++at;
                value.text += text[at];
            }
            ++at;
        } else {
            const qsizetype start = at;
            while (at < text.size() && text[at] != ' ' && text[at] != '(' && text[at] != ')')
                ++at;
            value.text = text.sliced(start, at - start).toByteArray();
            bool number = false;
            value.text.toLongLong(&number);
            value.kind = value.text == "NIL" ? ImapValue::Kind::Nil
                         : number            ? ImapValue::Kind::Number
                                             : ImapValue::Kind::Atom;
            if (value.isNil())
                value.text.clear();
        }
        return value;
    };
    return parse(parse);
}
