#pragma once

#include "store/date_time.h"

#include <functional>
#include <memory>

namespace valmorka {

// A repeating tick on the interface thread, as long as it is started and exists.
class Ticker {
public:
    virtual ~Ticker() = default;
    virtual void setInterval(int milliseconds) = 0;
    virtual int interval() const = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

// The local time, and the ticks that come with its passing (the screens' timers), so that a test that
// moves the time moves the timers with it.
class Clock {
public:
    virtual ~Clock() = default;
    virtual LocalDateTime now() = 0;
    // Calls `tick` every interval once started; stopped when created.
    virtual std::unique_ptr<Ticker> makeTicker(std::function<void()> tick) = 0;
};

// A ticker that keeps its settings and never ticks: for a program without an event loop.
class IdleTicker : public Ticker {
public:
    void setInterval(int milliseconds) override { m_interval = milliseconds; }
    int interval() const override { return m_interval; }
    void start() override { m_active = true; }
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }

private:
    int m_interval = 0;
    bool m_active = false;
};

// The workstation's local clock. Its tickers never tick: the command line has no event loop (the
// screens' clock adds real timers).
class SystemClock : public Clock {
public:
    LocalDateTime now() override;
    std::unique_ptr<Ticker> makeTicker(std::function<void()> tick) override;
};

} // namespace valmorka
