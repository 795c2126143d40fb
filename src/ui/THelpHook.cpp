/*
 * Catches F1 for the whole application and shows the matching page in a single reusable viewer.
 * The filter starts at the focused widget, climbs its parents until one has a help context, and
 * ShowContext maps that number to a page and caption through the topic table. Closing the viewer
 * deletes it, which clears the guarded pointer, so the next request builds a new one.
 */
#include "ui/THelpHook.h"

#include "ui/FormStyle.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QShortcut>
#include <QTextBrowser>

namespace {

struct TTopic {
    int Context;
    const char* Path;
    const char* Title; // the page's <title>, translated for the viewer's caption
};

// The macro only marks the titles for translation; TitleFor translates them when called.
constexpr TTopic Topics[] = {
    {40, "qrc:/help/main.html", QT_TRANSLATE_NOOP("THelpHook", "The Stowbox window")},
    {100, "qrc:/help/login.html", QT_TRANSLATE_NOOP("THelpHook", "Logging in")},
    {190, "qrc:/help/options.html", QT_TRANSLATE_NOOP("THelpHook", "Options")},
};

// The help context of a widget or the nearest of its parents that has one.
int ContextOf(const QWidget* widget) {
    for (; widget; widget = widget->parentWidget()) {
        // Zero means that a widget has no context of its own, so no topic can use it.
        if (const int context = HelpContext(widget))
            return context;
    }
    return 0;
}

} // namespace

THelpHook::THelpHook() {
    qApp->installEventFilter(this);
}

THelpHook::~THelpHook() {
    CloseViewer();
}

QString THelpHook::TitleFor(int context) {
    for (const TTopic& topic : Topics) {
        if (topic.Context == context)
            return tr("Stowbox Help") + QStringLiteral(" - ") + tr(topic.Title);
    }
    return tr("Stowbox Help");
}

QString THelpHook::TopicFor(int context) {
    for (const TTopic& topic : Topics) {
        if (topic.Context == context)
            return QLatin1String(topic.Path);
    }
    return QString();
}

bool THelpHook::eventFilter(QObject* watched, QEvent* event) {
    // An application filter also sees the key on its way through the native window object, which
    // is not a widget; the last test skips that pass.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1 &&
        static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier && watched->isWidgetType()) {
        QWidget* target = QApplication::focusWidget();
        if (!target)
            target = static_cast<QWidget*>(watched);
        // Inside the viewer, F1 is passed on. Elsewhere it is consumed even if no topic is found.
        if (target->window() != FViewer) {
            ShowContext(ContextOf(target));
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void THelpHook::ShowContext(int context) {
    const QString topic = TopicFor(context);
    if (topic.isEmpty())
        return;
    if (!FViewer) {
        FViewer = new QTextBrowser;
        FViewer->setObjectName(QStringLiteral("HelpViewer"));
        FViewer->setAttribute(Qt::WA_DeleteOnClose);
        // An open viewer must not keep the program running after its last other window closes.
        FViewer->setAttribute(Qt::WA_QuitOnClose, false);
        FViewer->setOpenExternalLinks(true);
        FViewer->resize(520, 460);
        auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), FViewer);
        connect(close, &QShortcut::activated, FViewer, &QWidget::close);
    }
    FCurrentContext = context;
    // Changing a window's parent hides it, so this has to come before show().
    KeepAboveModal();
    FViewer->setSource(QUrl(topic));
    FViewer->setWindowTitle(TitleFor(context));
    FViewer->show();
    FViewer->raise();
    FViewer->activateWindow();
}

void THelpHook::KeepAboveModal() {
    // Asked from a modal dialog, the viewer becomes that dialog's window so that it can be used
    // meanwhile; when the dialog finishes, the viewer goes back to being a window of its own.
    auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!modal || FViewer->parentWidget() == modal)
        return;
    FViewer->setParent(modal, Qt::Window);
    // The viewer is the receiver, so the connection ends with it and the captured pointer is not
    // used after its deletion.
    connect(modal, &QDialog::finished, FViewer, [viewer = FViewer.data(), modal] {
        // Another dialog may have taken the viewer over in the meantime; then it stays there.
        if (viewer->parentWidget() != modal)
            return;
        // Read before setParent, which hides the window.
        const bool visible = viewer->isVisible();
        viewer->setParent(nullptr, Qt::Window);
        if (visible)
            viewer->show();
    });
}

void THelpHook::CloseViewer() {
    delete FViewer.data();
    FViewer = nullptr;
}
