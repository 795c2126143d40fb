/*
 * Watches the whole application for modal windows being shown and hands each one to the next
 * queued step. The event filter notes the modal's description at once but defers the step by a
 * zero timer, so it runs inside the dialog's nested event loop and can end that loop with a click.
 * Modals that find the queue empty are dismissed.
 */
#include "TModalDriver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

TModalDriver::TModalDriver() {
    qApp->installEventFilter(this);
}

TModalDriver::~TModalDriver() {
    qApp->removeEventFilter(this);
}

TModalDriver& TModalDriver::Then(TStep step) {
    FSteps.push_back(std::move(step));
    return *this;
}

QString TModalDriver::Describe(const QWidget* modal) {
    if (const auto* box = qobject_cast<const QMessageBox*>(modal))
        return box->windowTitle() + QStringLiteral(" | ") + box->text();
    return modal->windowTitle();
}

void TModalDriver::Click(QWidget* dialog, const QString& text) {
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
        if (button->text() == text && button->isVisible()) {
            button->click();
            return;
        }
    }
    qWarning("no button \"%s\" in \"%s\"", qPrintable(text), qPrintable(Describe(dialog)));
}

bool TModalDriver::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->isWindow() && widget->isModal()) {
            FSeen << Describe(widget);
            // Acts once the dialog's own event loop runs.
            QPointer<QWidget> modal(widget);
            // A modal destroyed or hidden before the timer fires uses up no step.
            QTimer::singleShot(0, this, [this, modal] {
                if (modal && modal->isVisible())
                    Act(modal);
            });
        }
    }
    return QObject::eventFilter(watched, event);
}

void TModalDriver::Act(QWidget* modal) {
    if (FSteps.empty()) {
        FUnexpected << Describe(modal);
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
        return;
    }
    // Taken off the queue before it runs: a step may itself open a modal, which must get the
    // following step.
    TStep step = std::move(FSteps.front());
    FSteps.pop_front();
    step(modal);
}
