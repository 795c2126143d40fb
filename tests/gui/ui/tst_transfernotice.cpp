/*
 * Runs transfers through TTransferNotice and checks what arrives at the desktop's notification
 * service, played here by a recording object on the session bus. initTestCase has to register that
 * object first, since the cases read their results from it. The cases about notes hand their
 * transfer to NotesOf, which runs it, sends a marker transfer after it and returns what came
 * before the marker. One further case calls Run directly to see that a failure still reaches the
 * caller.
 */
#include "TMailStack.h"
#include "storage/EStorageError.h"
#include "ui/TTransferNotice.h"

#include <QApplication>
#include <QDBusConnection>
#include <QWidget>
#include <QtTest>

// What the desktop's notification server is told, recorded on a private session bus.
class TRecordingNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct TNote {
        QString App;
        QString Icon;
        QString Summary;
        QString Body;
    };
    QList<TNote> Notes;

public slots:
    // Qt derives the D-Bus signature from these parameter types, so the unused ones must stay:
    // without them a standard Notify call would not match this slot.
    uint Notify(const QString& app, uint, const QString& icon, const QString& summary, const QString& body,
                const QStringList&, const QVariantMap&, int) {
        Notes << TNote{app, icon, summary, body};
        // Read after the append, so the first note gets id 1; the notification protocol does not
        // allow 0 as an id.
        return uint(Notes.size());
    }
};

// A transfer that ends while the window is in the background is told to the desktop, with how it
// ended and what it moved; one the user is watching, a short one or a cancel the user asked for is
// not, nor anything while the setting is off.
class TestTransferNotice : public QObject {
    Q_OBJECT

private:
    TRecordingNotifications FServer;
    // QDBusConnection has no default constructor, so the member starts under an unused name until
    // initTestCase replaces it.
    QDBusConnection FServerBus{QStringLiteral("none")};

    // The notes the server got while the transfer ran, after a known one that follows it arrived:
    // the bus keeps the order, so whatever the transfer sent is in by then.
    QList<TRecordingNotifications::TNote> NotesOf(TTransferNotice& notice,
                                                  const std::function<void()>& transfer,
                                                  TTransferKind kind = TTransferKind::tkUpload) {
        FServer.Notes.clear();
        // Run passes on what the transfer throws; here only the notes count, so it is dropped.
        try {
            notice.Run(kind, {QStringLiteral("a.txt")}, QStringLiteral("_SB/x"), transfer);
        } catch (const std::exception&) {
        }
        // This window is not shown and so cannot be active; with the minimum duration of 0 the
        // marker's note is due.
        QWidget background;
        TTransferNotice marker(&background);
        marker.SetMinimumDuration(std::chrono::milliseconds(0));
        // Two names give "2 files downloaded.", a body that the single file of the case's own
        // transfer cannot produce.
        marker.Run(TTransferKind::tkDownload, {QStringLiteral("marker"), QStringLiteral("m")}, {}, [] {});
        // Waiting runs the event loop, in which the recorder in this same thread receives its
        // calls. On a timeout one made-up note is returned instead of an empty list, which would
        // let the cases that expect silence pass.
        if (!QTest::qWaitFor(
                [&] {
                    return !FServer.Notes.isEmpty() && FServer.Notes.last().Body == u"2 files downloaded.";
                },
                10000))
            return {{QStringLiteral("no marker"), {}, {}, {}}};
        return FServer.Notes.mid(0, FServer.Notes.size() - 1);
    }

private slots:
    void initTestCase() {
        if (!QDBusConnection::sessionBus().isConnected())
            TMailStack::Skip(QStringLiteral("no session bus: tests/support/with-keyring starts one"));
        FServerBus =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("notifications"));
        // The object is in place before the name is claimed, so whoever finds the service also
        // finds Notify.
        QVERIFY(FServerBus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &FServer,
                                          QDBusConnection::ExportAllSlots));
        // Fails when another program already owns the name on this bus, as the notes would then go
        // there.
        QVERIFY(FServerBus.registerService(QStringLiteral("org.freedesktop.Notifications")));
    }

    void tellsHowATransferInTheBackgroundEnded_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("ending"); // 0 finished, 1 failed, 2 cancelled
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("body");
        // clang-format off
        QTest::newRow("upload finished")   << int(TTransferKind::tkUpload)   << 0 << "Upload finished"   << "\"a.txt\" stored in _SB/x.";
        QTest::newRow("download finished") << int(TTransferKind::tkDownload) << 0 << "Download finished" << "\"a.txt\" downloaded.";
        QTest::newRow("upload failed")     << int(TTransferKind::tkUpload)   << 1 << "Upload failed"     << "The server is gone.";
        QTest::newRow("cancelled")         << int(TTransferKind::tkUpload)   << 2 << ""                  << "";
        // clang-format on
    }

    void tellsHowATransferInTheBackgroundEnded() {
        QFETCH(int, kind);
        QFETCH(int, ending);
        QFETCH(QString, summary);
        QFETCH(QString, body);
        QWidget window;
        window.show();
        // Precondition of the case: a window the user is looking at would suppress the note.
        QVERIFY(!window.isActiveWindow());
        TTransferNotice notice(&window);
        notice.SetMinimumDuration(std::chrono::milliseconds(0));
        // Tells a silent transfer from one that did not run at all, which matters in the cancelled
        // row, where no note is expected.
        bool ran = false;
        const auto notes = NotesOf(
            notice,
            [&] {
                ran = true;
                if (ending == 1)
                    throw EStorageError(QStringLiteral("The server is gone."), TErrorKind::ekConnection);
                if (ending == 2)
                    throw EStorageError(QStringLiteral("Cancelled."), TErrorKind::ekCancelled);
            },
            TTransferKind(kind));
        QVERIFY(ran);
        if (summary.isEmpty()) {
            QCOMPARE(notes.size(), 0);
            return;
        }
        QCOMPARE(notes.size(), 1);
        QCOMPARE(notes[0].App, QStringLiteral("Stowbox"));
        QCOMPARE(notes[0].Icon, QStringLiteral("stowbox"));
        QCOMPARE(notes[0].Summary, summary);
        QVERIFY2(notes[0].Body.contains(body), qPrintable(notes[0].Body));
    }

    void failureGoesOnToTheCaller() {
        QWidget window;
        TTransferNotice notice(&window);
        notice.SetEnabled(false); // nothing left on its way to the next case
        QVERIFY_THROWS_EXCEPTION(EStorageError, notice.Run(TTransferKind::tkUpload, {}, {}, [] {
            throw EStorageError(QStringLiteral("refused"));
        }));
    }

    void tellsNothingTheUserSawOrAskedNotToHear_data() {
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("longEnough");
        QTest::addColumn<bool>("enabled");
        // clang-format off
        QTest::newRow("window active") << true  << true  << true;
        QTest::newRow("short")         << false << false << true;
        QTest::newRow("setting off")   << false << true  << false;
        // clang-format on
    }

    void tellsNothingTheUserSawOrAskedNotToHear() {
        QFETCH(bool, active);
        QFETCH(bool, longEnough);
        QFETCH(bool, enabled);
        QWidget window;
        window.show();
        if (active) {
            QApplication::setActiveWindow(&window);
            if (!QTest::qWaitForWindowActive(&window, 5000))
                QSKIP("This platform does not activate windows");
        }
        TTransferNotice notice(&window);
        notice.SetEnabled(enabled);
        // The transfer does nothing and ends at once, far below ten minutes but not below 0 ms.
        notice.SetMinimumDuration(longEnough ? std::chrono::milliseconds(0) : std::chrono::minutes(10));
        const auto notes = NotesOf(notice, [] {});
        // The condition in the message keeps notes[0] from being read on an empty list.
        QVERIFY2(notes.isEmpty(), notes.isEmpty() ? "" : qPrintable(notes[0].Summary + u' ' + notes[0].Body));
    }
};

QTEST_MAIN(TestTransferNotice)
#include "tst_transfernotice.moc"
