#pragma once

#include <QByteArray>
#include <QList>

// One parsed element of an IMAP response (RFC 3501 section 4): the parser turns a framed
// response into a list of these; BODYSTRUCTURE and friends are read from the nested lists.
struct ImapValue {
    enum class Kind { Nil, Atom, Number, String, List };

    Kind kind = Kind::Nil;
    QByteArray text;        // atom text, string bytes (quoted or literal, escapes undone), number digits
    QList<ImapValue> items; // elements of a parenthesised list

    bool isNil() const { return kind == Kind::Nil; }
    bool isList() const { return kind == Kind::List; }
    // Atom, number and string all carry text; NIL reads as empty.
    bool isText() const { return kind == Kind::Atom || kind == Kind::Number || kind == Kind::String; }
};
