#pragma once

#include <QObject>
#include <QPointer>

#include <QTextBrowser>

// Takes over the application's help requests: F1 opens the topic of the focused control's (or
// window's) help context in a help viewer, a window of its own that is not modal and comes to
// the front. The topics are compiled into the program.
class THelpHook : public QObject {
    Q_OBJECT

public:
    THelpHook();
    // Closes the help viewer this hook opened.
    ~THelpHook() override;

    // Opens the viewer at the topic of the context; an unknown context does nothing.
    void ShowContext(int context);
    // The context shown last, 0 before any.
    int CurrentContext() const { return FCurrentContext; }
    QTextBrowser* Viewer() const { return FViewer; }
    void CloseViewer();

    // The topic's resource path for a context; empty when there is none.
    static QString TopicFor(int context);
    // The viewer's caption for the page: "Stowbox Help - " and the page's title.
    static QString TitleFor(int context);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void KeepAboveModal();

    QPointer<QTextBrowser> FViewer;
    int FCurrentContext = 0;
};
