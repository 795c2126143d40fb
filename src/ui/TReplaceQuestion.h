#pragma once

#include <QString>

class QWidget;

// What to do with a file whose name is taken where it goes.
enum class TReplaceChoice { rcReplace, rcKeepBoth, rcSkip };

// Asks Replace / Keep Both / Skip for each name that is taken, until the user ticks "Do the same
// for the other files"; from then on the same answer without asking.
class TReplaceQuestion {
public:
    explicit TReplaceQuestion(QWidget* parent) : FParent(parent) {}

    // text says which file and where; others: whether more files of the batch may still ask.
    TReplaceChoice Ask(const QString& text, bool others);

private:
    QWidget* FParent;
    bool FForAll = false;
    TReplaceChoice FChoice = TReplaceChoice::rcSkip;
};
