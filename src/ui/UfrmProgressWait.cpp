/*
 * Builds the small parentless wait window and defines the program-wide pointer to it, which starts
 * out null.
 */
#include "ui/UfrmProgressWait.h"

#include "ui/FormStyle.h"

#include <QLabel>

TfrmProgressWait* frmProgressWait = nullptr;

TfrmProgressWait::TfrmProgressWait()
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("frmProgressWait"));
    setWindowTitle(tr("Stowbox - Please wait..."));
    // Keeps this window from counting when Qt decides whether closing the last window ends the
    // program.
    setAttribute(Qt::WA_QuitOnClose, false);
    SetFixedForm(this, 250, 44);
    Label1 = new QLabel(tr("Please wait while Stowbox logs in..."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont bold = font();
    bold.setBold(true);
    Label1->setFont(bold);
    Label1->setGeometry(27, 15, 196, 13);
}
