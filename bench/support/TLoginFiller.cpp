/*
 * Handles modal windows without a user at the screen. An application-wide event filter sees them
 * being shown and queues Act, which fills in the first login dialog, offers the others to the
 * callback and rejects what is left. The QApplication must exist before this object and outlive
 * it.
 */
#include "TLoginFiller.h"

#include "ui/UfrmLogin.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

TLoginFiller::TLoginFiller(const QString& user, const QString& password) : FUser(user), FPassword(password) {
    qApp->installEventFilter(this);
}

TLoginFiller::~TLoginFiller() {
    qApp->removeEventFilter(this);
}

bool TLoginFiller::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->isWindow() && widget->isModal()) {
            // Acts once the dialog's own event loop runs.
            QPointer<QWidget> modal(widget);
            // The dialog may be closed or destroyed before the timer fires, which the QPointer and
            // the visibility test catch. Passing this as context drops the call if the filler goes
            // first.
            QTimer::singleShot(0, this, [this, modal] {
                if (modal && modal->isVisible())
                    Act(modal);
            });
        }
    }
    return QObject::eventFilter(watched, event);
}

void TLoginFiller::Act(QWidget* modal) {
    auto* login = qobject_cast<TfrmLogin*>(modal);
    if (login && !FAnswered) {
        // Set before the click, since a modal opened by the click can reach Act while click() is
        // still running.
        FAnswered = true;
        login->edtUsername->setText(FUser);
        login->edtPassword->setText(FPassword);
        login->OkButton()->click();
        return;
    }
    if (FOther && FOther(modal))
        return;
    const auto* box = qobject_cast<QMessageBox*>(modal);
    FRefused << (box ? box->windowTitle() + QStringLiteral(": ") + box->text() : modal->windowTitle());
    if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->reject();
    else
        modal->close();
}
