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
