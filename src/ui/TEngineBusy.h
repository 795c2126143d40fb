#pragma once

#include <QObject>

// Whether an engine operation is under way. The engine blocks the GUI thread, but its progress
// handlers let events through, so the window must not start a second operation meanwhile.
class TEngineBusy : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    bool IsBusy() const { return FDepth > 0; }

    // Marks the lifetime of one engine call; nested calls share the outermost one.
    class TScope {
    public:
        explicit TScope(TEngineBusy& busy);
        ~TScope();
        TScope(const TScope&) = delete;
        TScope& operator=(const TScope&) = delete;

    private:
        TEngineBusy& FBusy;
    };

signals:
    void BusyChanged(bool busy);

private:
    int FDepth = 0;
};
