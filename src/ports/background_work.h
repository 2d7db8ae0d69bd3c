#pragma once

#include <cstddef>
#include <exception>
#include <functional>

namespace valmorka {

// What a job running off the interface thread tells whoever waits for it.
class Progress {
public:
    virtual ~Progress() = default;
    // `done` of `total` steps are done. Safe from the job's thread, and cheap enough for every step.
    virtual void report(std::size_t done, std::size_t total) = 0;
};

// Long work (a mail, the EET send, report generation) while the screens stay painted.
class BackgroundWork {
public:
    using Job = std::function<void(Progress&)>;
    using ProgressView = std::function<void(std::size_t done, std::size_t total)>;

    virtual ~BackgroundWork() = default;

    // Runs `job` to its end and returns then, raising what the job raised. The screens run it on a
    // thread of its own while the interface thread only paints (the waiting window, a progress bar) and
    // hands the latest progress to `view`: no input is taken and no timer tick or other event handler
    // reaches the core meanwhile, so the operation that called this is never entered again half-way.
    // `job` must touch only what it was given, never the objects the screens show; `view` runs on the
    // calling thread and may.
    virtual void run(const Job& job, const ProgressView& view = {}) = 0;

    using Task = std::function<void()>;
    using Finished = std::function<void(std::exception_ptr failure)>;

    // Starts `task` and returns at once: the screens run it on a thread of its own and go on taking
    // input (a check nobody waits for). `finished` runs later on the calling thread with what the task
    // raised (or nothing), never in the middle of an operation that `run` keeps waiting. The same rule
    // for `task` as for a job.
    virtual void start(Task task, Finished finished) = 0;

    // Returns once every task started has ended; their `finished` no longer run. The owner of what the
    // tasks touch calls it before that goes.
    virtual void waitForStarted() {}
};

// Runs the job on the calling thread: the command line, the tests and the benchmarks.
class InlineWork : public BackgroundWork {
public:
    void run(const Job& job, const ProgressView& view = {}) override;
    void start(Task task, Finished finished) override;
};

} // namespace valmorka
