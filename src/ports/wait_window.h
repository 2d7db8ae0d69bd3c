#pragma once

#include <string>

namespace valmorka {

// The small always-on-top window that shows what the program waits for (EET, mail, printing).
class WaitWindow {
public:
    virtual ~WaitWindow() = default;
    // Shows the text and paints it at once, before the caller blocks.
    virtual void show(const std::string& text) = 0;
    virtual void repaint() = 0;
    virtual void close() = 0;
};

// Shows the waiting window with `text` until the scope ends, also when it ends by an error: a modal
// window left open would lock the program.
class WaitWindowShown {
public:
    WaitWindowShown(WaitWindow& window, const std::string& text);
    ~WaitWindowShown();
    WaitWindowShown(const WaitWindowShown&) = delete;
    WaitWindowShown& operator=(const WaitWindowShown&) = delete;

private:
    WaitWindow& m_window;
};

} // namespace valmorka

namespace valmorka {

// Forwards to the window once the screens exist; does nothing before.
class WaitWindowProxy : public WaitWindow {
public:
    WaitWindow* target = nullptr;
    void show(const std::string& text) override {
        if (target) target->show(text);
    }
    void repaint() override {
        if (target) target->repaint();
    }
    void close() override {
        if (target) target->close();
    }
};

} // namespace valmorka
