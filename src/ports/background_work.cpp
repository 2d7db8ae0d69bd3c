/*
 * Runs jobs and tasks synchronously on the caller's thread, passing progress straight to the view.
 */
#include "ports/background_work.h"

namespace valmorka {

namespace {

class DirectProgress : public Progress {
public:
    explicit DirectProgress(const BackgroundWork::ProgressView& view) : m_view(view) {}
    void report(std::size_t done, std::size_t total) override {
        if (m_view) m_view(done, total);
    }

private:
    // Held by reference, so the view must outlive this object; within run it does.
    const BackgroundWork::ProgressView& m_view;
};

} // namespace

void InlineWork::run(const Job& job, const ProgressView& view) {
    DirectProgress progress(view);
    job(progress);
}

void InlineWork::start(Task task, Finished finished) {
    // Captured, not rethrown: a failing task reaches the caller only through `finished`, which
    // gets a null pointer on success.
    std::exception_ptr failure;
    try {
        task();
    } catch (...) {
        failure = std::current_exception();
    }
    if (finished) finished(failure);
}

} // namespace valmorka
