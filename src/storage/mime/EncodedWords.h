#pragma once

#include <QByteArray>
#include <QString>

// Which characters may stand literally inside a Q-encoded word (RFC 2047 section 5).
enum class EncodedWordContext {
    Text,  // unstructured field such as Subject, or inside a quoted parameter value
    Phrase // display name of an address
};

// True when text cannot be written into a header as it is: control characters, anything outside
// US-ASCII, or a sequence a reader would take for an encoded-word.
bool NeedsEncodedWords(QStringView text);

// The text as UTF-8 Q-encoded words separated by single spaces; every word holds whole characters
// and is at most maxWordLength long, so a folded line stays within limits.
QByteArray EncodeWordsQ(QStringView text, EncodedWordContext context, int maxWordLength = 60);

// An unstructured header value: unchanged when it needs no encoding, otherwise the stretch from the
// first to the last word that needs it becomes encoded-words and the words around it stay plain.
QByteArray EncodeUnstructured(QStringView text);

// Header text with every RFC 2047 encoded-word decoded, in whatever charset it names; adjacent
// encoded-words are joined (the white space between them dropped) before their bytes are decoded.
// Bytes outside encoded-words are read as UTF-8, or as ISO-8859-1 when they are not valid UTF-8.
// Encoded-words in an unknown charset stay as they are.
QString DecodeHeaderText(QByteArrayView raw);
