#include "ui/TReplaceQuestion.h"

#include "ui/MessageBoxes.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

TReplaceChoice TReplaceQuestion::Ask(const QString& text, bool others) {
    if (FForAll)
        return FChoice;
    QMessageBox box(QMessageBox::Question, ConfirmCaption(), text, QMessageBox::NoButton, FParent);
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
    FChoice = box.clickedButton() == replace    ? TReplaceChoice::rcReplace
              : box.clickedButton() == keepBoth ? TReplaceChoice::rcKeepBoth
                                                : TReplaceChoice::rcSkip;
    FForAll = box.checkBox() && box.checkBox()->isChecked();
    return FChoice;
}
