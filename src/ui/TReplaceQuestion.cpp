/*
 * Asks in a message box what to do about a taken name and remembers the answer when the user wants
 * it for the rest. Comparison makes the text that sets the two files side by side, which the
 * caller passes on to Ask. The remembered answer lives in the object, so the object's lifetime
 * decides how far it reaches.
 */
#include "ui/TReplaceQuestion.h"

#include "ui/MessageBoxes.h"
#include "ui/TFileList.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>

namespace {

// A size of 0 is a real size and is shown; only a negative one is unknown. Without a valid date
// the size stands alone.
QString FactsText(const TReplaceQuestion::TFacts& facts) {
    const QString size = facts.Size >= 0 ? TFileList::SizeText(facts.Size)
                                         : QCoreApplication::translate("TReplaceQuestion", "size unknown");
    if (!facts.Modified.isValid())
        return size;
    return QCoreApplication::translate("TReplaceQuestion", "%1, modified %2")
        .arg(size, QLocale().toString(facts.Modified.toLocalTime(), QLocale::ShortFormat));
}

} // namespace

QString TReplaceQuestion::Comparison(const TFacts& existing, const TFacts& incoming) {
    return QCoreApplication::translate("TReplaceQuestion", "Existing file: %1").arg(FactsText(existing)) +
           QLatin1Char('\n') +
           QCoreApplication::translate("TReplaceQuestion", "New file: %1").arg(FactsText(incoming));
}

TReplaceChoice TReplaceQuestion::Ask(const QString& text, const QString& comparison, bool others) {
    // Once set, this returns before the line that could clear it, so the answer holds for good.
    if (FForAll)
        return FChoice;
    QMessageBox box(QMessageBox::Question, ConfirmCaption(), text, QMessageBox::NoButton, FParent);
    box.setInformativeText(comparison);
    QPushButton* replace =
        box.addButton(QCoreApplication::translate("TReplaceQuestion", "&Replace"), QMessageBox::AcceptRole);
    QPushButton* keepBoth =
        box.addButton(QCoreApplication::translate("TReplaceQuestion", "&Keep Both"), QMessageBox::AcceptRole);
    QPushButton* skip =
        box.addButton(QCoreApplication::translate("TReplaceQuestion", "&Skip"), QMessageBox::RejectRole);
    if (others)
        box.setCheckBox(new QCheckBox(
            QCoreApplication::translate("TReplaceQuestion", "Do the same for the other files")));
    // Nothing is lost by the answers a stray Enter or Esc gives.
    ExecBox(box, keepBoth, skip);
    // Skip is what remains when neither of the other buttons was clicked, so an unclear answer
    // leaves the existing file alone.
    FChoice = box.clickedButton() == replace    ? TReplaceChoice::rcReplace
              : box.clickedButton() == keepBoth ? TReplaceChoice::rcKeepBoth
                                                : TReplaceChoice::rcSkip;
    // Without further files there is no tick box, and the answer counts for this file only.
    FForAll = box.checkBox() && box.checkBox()->isChecked();
    return FChoice;
}
