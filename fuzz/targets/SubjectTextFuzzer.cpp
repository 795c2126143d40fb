// Encoded words, Subject tokens and sizes, and the visible form of what they give.
#include "FuzzTargets.h"
#include "storage/mime/EncodedWords.h"
#include "storage/mime/SubjectTokens.h"
#include "storage/mime/VisibleText.h"

int FuzzSubjectText(const uint8_t* data, size_t size) {
    const QByteArrayView raw(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString subject = DecodeHeaderText(raw);
    const QStringList tokens = SubjectTokens(subject);
    for (const QString& token : tokens)
        (void)SizeFromTokens(tokens, token);
    (void)VisibleText(subject);
    (void)EncodeUnstructured(subject);
    return 0;
}
