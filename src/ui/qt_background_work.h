#pragma once

#include "ports/background_work.h"

namespace valmorka {

// Runs each job on a thread of its own while the interface thread turns a local event loop that takes
// no input and runs no guarded handler (CoreGate), so only painting and the progress view happen.
class QtBackgroundWork : public BackgroundWork {
public:
    void run(const Job& job, const ProgressView& view = {}) override;
};

} // namespace valmorka
