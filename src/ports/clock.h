#pragma once

#include "store/date_time.h"

namespace valmorka {

class Clock {
public:
    virtual ~Clock() = default;
    virtual LocalDateTime now() = 0;
};

// The workstation's local clock.
class SystemClock : public Clock {
public:
    LocalDateTime now() override;
};

} // namespace valmorka
