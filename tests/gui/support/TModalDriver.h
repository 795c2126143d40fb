#pragma once

#include <QObject>
#include <QStringList>
#include <QWidget>

#include <deque>
#include <functional>

class QWidget;

// Acts on modal dialogs and message boxes as they open, one step per showing, in order, from
// inside the dialog's own event loop. A modal that opens with no step left is recorded as
// unexpected and closed, so a test never hangs on it.
class TModalDriver : public QObject {
    Q_OBJECT

public:
    using TStep = std::function<void(QWidget* modal)>;

    TModalDriver();
    ~TModalDriver() override;

    TModalDriver& Then(TStep step);
    int Pending() const { return int(FSteps.size()); }
    // "caption | text" of every modal that opened, in order.
    const QStringList& Seen() const { return FSeen; }
    const QStringList& Unexpected() const { return FUnexpected; }

    // Clicks the button with this text (as shown, "&" included) in the widget.
    static void Click(QWidget* dialog, const QString& text);
    static QString Describe(const QWidget* modal);
    // The modal as the dialog a step expects; another one ends the test at once, naming it.
    template <class TDialog> static TDialog* Expect(QWidget* modal) {
        auto* dialog = qobject_cast<TDialog*>(modal);
        if (!dialog)
            qFatal("expected %s, got \"%s\"", TDialog::staticMetaObject.className(),
                   qPrintable(Describe(modal)));
        return dialog;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Act(QWidget* modal);

    std::deque<TStep> FSteps;
    QStringList FSeen;
    QStringList FUnexpected;
};
