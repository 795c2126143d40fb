#pragma once

#include <QDateTime>
#include <QString>

class QWidget;

// What to do with a file whose name is taken where it goes.
enum class TReplaceChoice { rcReplace, rcKeepBoth, rcSkip };

// Asks Replace / Keep Both / Skip for each name that is taken, until the user ticks "Do the same
// for the other files"; from then on the same answer without asking.
class TReplaceQuestion {
public:
    explicit TReplaceQuestion(QWidget* parent) : FParent(parent) {}

    // What the user compares: size (negative: unknown) and when the file was last written.
    struct TFacts {
        qint64 Size = -1;
        QDateTime Modified;
    };

    // text says which file and where; comparison, below it, how the two files differ; others:
    // whether more files of the batch may still ask.
    TReplaceChoice Ask(const QString& text, const QString& comparison, bool others);

    // "Existing file: 5 bytes, modified ..." over "New file: ...".
    static QString Comparison(const TFacts& existing, const TFacts& incoming);

private:
    QWidget* FParent;
    bool FForAll = false;
    TReplaceChoice FChoice = TReplaceChoice::rcSkip;
};
