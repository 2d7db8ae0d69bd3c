#include "ui/input_guard.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMessageBox>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <optional>

namespace valmorka {

namespace {

InputGuard* g_instance = nullptr;

QElapsedTimer& appClock() {
    static QElapsedTimer c = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return c;
}

// The X server's clock, read over a connection of our own (the application's belongs to Qt's event
// reader): a property change on a window of ours comes back stamped with the server's time.
class XServerClock {
public:
    XServerClock() {
        m_connection = xcb_connect(nullptr, nullptr);
        if (!m_connection || xcb_connection_has_error(m_connection)) return;
        const xcb_setup_t* setup = xcb_get_setup(m_connection);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
        if (!screen) return;
        m_window = xcb_generate_id(m_connection);
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
        const char name[] = "_VALMORKA_CLOCK";
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, sizeof name - 1, name), nullptr);
        if (!atom) return;
        m_atom = atom->atom;
        free(atom);
        m_ready = true;
    }
    ~XServerClock() {
        if (m_connection) xcb_disconnect(m_connection);
    }
    std::optional<quint32> now() {
        if (!m_ready) return std::nullopt;
        xcb_change_property(m_connection, XCB_PROP_MODE_APPEND, m_window, m_atom, XCB_ATOM_STRING, 8, 0, "");
        xcb_flush(m_connection);
        while (xcb_generic_event_t* event = xcb_wait_for_event(m_connection)) {
            const bool property = (event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY;
            const quint32 time = property ? reinterpret_cast<xcb_property_notify_event_t*>(event)->time : 0;
            free(event);
            if (property) return time;
        }
        m_ready = false;
        return std::nullopt;
    }

private:
    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_window = 0;
    xcb_atom_t m_atom = 0;
    bool m_ready = false;
};

bool onX() {
    return QGuiApplication::platformName() == QStringLiteral("xcb");
}

// Now, on the clock the window system stamps its events with.
quint32 windowSystemNow() {
    if (onX()) {
        static XServerClock x;
        if (const auto t = x.now()) return *t;
    }
    return static_cast<quint32>(appClock().elapsed());
}

// Stamps are milliseconds on a 32-bit clock that wraps; what matters is which of two comes first.
bool earlier(quint32 a, quint32 b) {
    return static_cast<qint32>(a - b) < 0;
}

unsigned g_windowsShown = 0;
int g_busy = 0;
// The last operation that took the interface thread, on the window system's clock.
quint32 g_busyStart = 0;
quint32 g_busyEnd = 0;
bool g_hadBusy = false;
// An event older than this before the operation's start did not wait for it: its stamp is on another
// clock (a test's made-up mouse), and it is not judged.
constexpr quint32 kBefore = 5000;

const char* const kHoldScans = "valmorkaHoldScans";

bool isInput(QEvent::Type type) {
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::Wheel:
        return true;
    default:
        return false;
    }
}

bool isEnter(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// A key of a code: a printable character typed without Ctrl, Alt or Meta.
bool isCodeKey(const QKeyEvent* key) {
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    const QString t = key->text();
    return t.size() == 1 && t.at(0).isPrint() && !t.at(0).isSpace();
}

// A modal window that takes the input the program waits for: a box or a dialog, not the waiting window.
QDialog* modalDialog() {
    return qobject_cast<QDialog*>(QApplication::activeModalWidget());
}

} // namespace

InputGuard::InputGuard() {
    g_instance = this;
    beep = [] { QApplication::beep(); };
    m_flush.setSingleShot(true);
    m_flush.setInterval(kScanGapMs + 10);
    connect(&m_flush, &QTimer::timeout, this, [this] { flush(); });
    qApp->installEventFilter(this);
}

InputGuard::~InputGuard() {
    qApp->removeEventFilter(this);
    if (g_instance == this) g_instance = nullptr;
}

InputGuard* InputGuard::instance() {
    return g_instance;
}

void InputGuard::setTill(QWidget* window, QWidget* codeField, std::function<void(const QString&)> sell) {
    m_till = window;
    m_codeField = codeField;
    m_sell = std::move(sell);
}

void InputGuard::keepScansIn(QWidget* window) {
    m_ownScans.emplace_back(window);
}

InputGuard::Busy::Busy() {
    beginBusy();
}

InputGuard::Busy::~Busy() {
    endBusy();
}

unsigned InputGuard::windowsShown() {
    return g_windowsShown;
}

void InputGuard::startClock() {
    (void)appClock();
}

quint32 InputGuard::now() {
    return windowSystemNow();
}

void InputGuard::beginBusy() {
    if (g_busy++ == 0) g_busyStart = windowSystemNow();
}

void InputGuard::endBusy() {
    if (g_busy > 0 && --g_busy == 0) {
        g_busyEnd = windowSystemNow();
        g_hadBusy = true;
    }
}

void InputGuard::holdScansFor(QWidget* box) {
    if (box) box->setProperty(kHoldScans, true);
}

void InputGuard::releaseHeldScans() {
    InputGuard* self = g_instance;
    if (!self || self->m_deferred.empty()) return;
    // Once the handler that asked has finished, as if the scans came now.
    QTimer::singleShot(0, self, [self] {
        const std::vector<QString> codes = std::exchange(self->m_deferred, {});
        for (const QString& code : codes) {
            if (self->m_sell) self->m_sell(code);
        }
    });
}

bool InputGuard::stale(const QEvent* event) const {
    const auto* input = static_cast<const QInputEvent*>(event);
    const quint32 stamp = static_cast<quint32>(input->timestamp());
    if (stamp == 0) return false; // made by the program itself
    // Away from X only the keys are stamped on the clock of startClock; a pointer's stamp is not known.
    const bool key = event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease ||
                     event->type() == QEvent::ShortcutOverride;
    if (!key && !onX()) return false;
    // While an operation runs only the box it opened takes input.
    if (g_busy > 0) return !modalDialog();
    return g_hadBusy && earlier(stamp, g_busyEnd) && !earlier(stamp, g_busyStart - kBefore);
}

InputGuard::Fate InputGuard::fateOf(QObject* watched) const {
    auto* target = qobject_cast<QWidget*>(watched);
    QWidget* window = target ? target->window() : nullptr;
    if (!window) return Fate::Pass;
    // Only where a key is first delivered; on its way up to the parents it is the same key.
    if (target != window->focusWidget() && !(window->focusWidget() == nullptr && target == window))
        return Fate::Pass;
    if (!window->isVisible()) return Fate::Pass; // the till takes those itself (TForm2::eventFilter)
    if (target == m_codeField || (m_codeField && target->parentWidget() == m_codeField)) return Fate::Pass;
    for (const auto& own : m_ownScans) {
        if (own == window) return Fate::Pass;
    }
    if (auto* box = qobject_cast<QMessageBox*>(window))
        return box->property(kHoldScans).toBool() ? Fate::Hold : Fate::Drop;
    if (qobject_cast<QDialog*>(window)) return Fate::Drop;
    return m_sell ? Fate::ToTill : Fate::Pass;
}

bool InputGuard::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::Show && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow())
        ++g_windowsShown;
    if (!isInput(type) || !event->spontaneous() || m_replaying) return false;
    if (stale(event)) {
        if (type == QEvent::ShortcutOverride) {
            event->accept(); // no shortcut either: the key is then dropped as it is delivered
            return true;
        }
        if (type == QEvent::KeyPress) noteDroppedKey(static_cast<QKeyEvent*>(event));
        return true;
    }
    // Keys reach the window's handle first, then its widgets: they are sorted out at the widgets.
    if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) && watched->isWidgetType())
        return handleKey(watched, static_cast<QKeyEvent*>(event));
    return false;
}

void InputGuard::noteDroppedKey(const QKeyEvent* key) {
    const qint64 at = static_cast<qint64>(key->timestamp());
    if (!m_staleText.isEmpty() && at - m_staleLast > kScanGapMs) m_staleText.clear();
    m_staleLast = at;
    if (isCodeKey(key)) {
        m_staleText += key->text();
    } else if (isEnter(key->key())) {
        if (m_staleText.size() >= kScanLength) dropped(m_staleText);
        m_staleText.clear();
    } else {
        m_staleText.clear();
    }
}

bool InputGuard::handleKey(QObject* watched, QKeyEvent* key) {
    const qint64 at = static_cast<qint64>(key->timestamp());
    // Without a time stamp no burst can be told from typing (the program's own keys, a test's).
    if (at == 0) return false;
    if (key->type() == QEvent::KeyRelease) {
        if (m_swallowRelease != 0 && key->key() == m_swallowRelease) {
            m_swallowRelease = 0;
            return true;
        }
        if (m_held.empty()) return false;
        // The release of a key being held stays with it.
        m_held.push_back({watched, key->type(), key->key(), key->modifiers(), key->text(),
                          key->isAutoRepeat(), key->count(), at});
        return true;
    }
    const bool burst =
        !m_held.empty() && at - m_held.back().at <= kScanGapMs && m_held.front().receiver == watched;
    if (isEnter(key->key()) && burst) {
        QString code;
        for (const HeldKey& k : m_held) {
            if (k.type == QEvent::KeyPress) code += k.text;
        }
        if (code.size() >= kScanLength) {
            const Fate fate = m_heldFate;
            m_held.clear();
            m_flush.stop();
            m_swallowRelease = key->key();
            scanned(code, fate);
            return true;
        }
    }
    if (!m_held.empty() && (!burst || !isCodeKey(key))) flush();
    if (!isCodeKey(key) || key->isAutoRepeat()) return false;
    const Fate fate = fateOf(watched);
    if (fate == Fate::Pass) return false;
    m_heldFate = fate;
    m_held.push_back(
        {watched, key->type(), key->key(), key->modifiers(), key->text(), false, key->count(), at});
    m_flush.start();
    return true;
}

void InputGuard::flush() {
    m_flush.stop();
    const std::vector<HeldKey> keys = std::exchange(m_held, {});
    if (g_busy > 0 && !modalDialog()) return; // typed into what an operation has since taken away
    m_replaying = true;
    for (const HeldKey& k : keys) {
        if (!k.receiver) continue;
        QKeyEvent copy(static_cast<QEvent::Type>(k.type), k.key, k.modifiers, k.text, k.autoRepeat,
                       static_cast<ushort>(k.count));
        QApplication::sendEvent(k.receiver, &copy);
    }
    m_replaying = false;
}

void InputGuard::scanned(const QString& code, Fate fate) {
    switch (fate) {
    case Fate::ToTill:
        if (m_sell) m_sell(code);
        return;
    case Fate::Hold:
        m_deferred.push_back(code);
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            box->setInformativeText(QStringLiteral("Kód %1 načtený čtečkou se přidá do účtu, jakmile na "
                                                   "otázku odpovíte.")
                                        .arg(code));
        return;
    case Fate::Drop:
    case Fate::Pass:
        dropped(code);
        return;
    }
}

void InputGuard::dropped(const QString& code) {
    ++m_dropped;
    if (beep) beep();
    QWidget* modal = QApplication::activeModalWidget();
    // A screen that can say why (the payment screen) is told.
    if (modal && modal->metaObject()->indexOfMethod("scanDropped(QString)") >= 0)
        QMetaObject::invokeMethod(modal, "scanDropped", Q_ARG(QString, code));
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        if (box->property(kHoldScans).toBool()) return;
        box->setInformativeText(QStringLiteral("Kód %1 načtený čtečkou nebyl přijat. Zavřete nejdřív "
                                               "tuto zprávu a načtěte zboží znovu.")
                                    .arg(code));
    }
}

} // namespace valmorka
