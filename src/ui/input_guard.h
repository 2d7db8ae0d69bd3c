#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <vector>

class QKeyEvent;
class QWidget;

namespace valmorka {

// Sorts out the input that must not reach the window it is delivered to, before any window sees it:
//  - what arrived while the program was busy (a checkout, a background job, the waiting window) is
//    not meant for what is on the screen afterwards: it is dropped, told by the window system's stamp
//    on the event against the window system's clock at the operation's end;
//  - a keyboard-wedge scanner's burst (a code and Enter, key after key within milliseconds) typed into
//    another window goes to the till's code field; into a message box or an input box it is dropped
//    audibly (a box says so), into a question that waits for it the till takes it once it is answered.
// Keys typed by hand arrive where they were typed, a few milliseconds later than they would.
class InputGuard : public QObject {
    Q_OBJECT
public:
    // Consecutive keys of a scan follow each other within this; a scan has at least kScanLength
    // characters before its Enter.
    static constexpr int kScanGapMs = 50;
    static constexpr int kScanLength = 3;

    // Installs itself on the application. One at a time.
    InputGuard();
    // The clock of the window system's stamps where it cannot be asked (no X server): the moments
    // since the application started, as Qt stamps such events. Called as the application starts.
    static void startClock();
    ~InputGuard() override;

    static InputGuard* instance();

    // The till's window and code field, and what sells a scanned code there.
    void setTill(QWidget* window, QWidget* codeField, std::function<void(const QString&)> sell);
    // A window with a code field of its own, which takes what is scanned into it (the warehouse).
    void keepScansIn(QWidget* window);

    // Sounds when a scan is dropped; a test replaces it.
    std::function<void()> beep;
    int droppedScans() const { return m_dropped; }

    // An operation that takes the interface thread: what the window system delivers meanwhile and
    // after it, but arrived before its end, is dropped. Nests.
    class Busy {
    public:
        Busy();
        ~Busy();
        Busy(const Busy&) = delete;
        Busy& operator=(const Busy&) = delete;
    };
    static void beginBusy();
    static void endBusy();
    // Now, on the clock the window system stamps its input with.
    static quint32 now();

    // A box that asks something the cashier did not provoke (the start-up question): a scan made while
    // it is open is held and sold once it is gone (releaseHeldScans).
    static void holdScansFor(QWidget* box);
    static void releaseHeldScans();

    // Counts the windows shown so far: a window that takes the keyboard back once the window system
    // has settled does so only if no other window has been shown meanwhile.
    static unsigned windowsShown();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Fate { Pass, ToTill, Drop, Hold };
    struct HeldKey {
        QPointer<QObject> receiver;
        int type;
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        bool autoRepeat;
        int count;
        qint64 at;
    };

    Fate fateOf(QObject* watched) const;
    bool stale(const QEvent* event) const;
    bool handleKey(QObject* watched, QKeyEvent* key);
    void noteDroppedKey(const QKeyEvent* key);
    void flush();
    void scanned(const QString& code, Fate fate);
    void dropped(const QString& code);

    QPointer<QWidget> m_till;
    QPointer<QWidget> m_codeField;
    std::function<void(const QString&)> m_sell;
    std::vector<QPointer<QWidget>> m_ownScans;
    std::vector<HeldKey> m_held;
    Fate m_heldFate = Fate::Pass;
    QTimer m_flush;
    bool m_replaying = false;
    int m_swallowRelease = 0; // the Enter that ended a scan: its release goes nowhere
    // Keys dropped as stale, to tell a dropped scan from a stray key.
    QString m_staleText;
    qint64 m_staleLast = 0;
    int m_dropped = 0;
    std::vector<QString> m_deferred;
};

} // namespace valmorka
