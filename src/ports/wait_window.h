#pragma once

#include <functional>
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
    // Runs `work` to its end while the window shows. The screens run it off the user-interface thread,
    // keep the window painted and let nothing else be used meanwhile; `work` must touch only what it
    // was given. Here it simply runs.
    virtual void runWhileShown(const std::function<void()>& work) { work(); }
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
    void runWhileShown(const std::function<void()>& work) override {
        if (target)
            target->runWhileShown(work);
        else
            work();
    }
};

} // namespace valmorka
