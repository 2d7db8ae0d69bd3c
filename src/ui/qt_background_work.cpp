#include "ui/qt_background_work.h"

#include "ui/input_guard.h"
#include "ui/qt_guard.h"

#include <QEventLoop>
#include <QMetaObject>

#include <atomic>
#include <exception>
#include <thread>

namespace valmorka {

namespace {

// The job's latest report, handed to the interface thread at most once per turn of its event loop
// however often the job reports.
class QueuedProgress : public Progress {
public:
    QueuedProgress(QEventLoop& loop, const BackgroundWork::ProgressView& view) : m_loop(loop), m_view(view) {}

    void report(std::size_t done, std::size_t total) override {
        if (!m_view) return;
        m_done = done;
        m_total = total;
        m_fresh = true;
        if (!m_posted.exchange(true))
            QMetaObject::invokeMethod(
                &m_loop,
                [this] {
                    m_posted = false;
                    deliver();
                },
                Qt::QueuedConnection);
    }

    // Interface thread.
    void deliver() {
        if (m_view && m_fresh.exchange(false)) m_view(m_done, m_total);
    }

private:
    QEventLoop& m_loop;
    const BackgroundWork::ProgressView& m_view;
    std::atomic<std::size_t> m_done{0};
    std::atomic<std::size_t> m_total{0};
    std::atomic<bool> m_fresh{false};
    std::atomic<bool> m_posted{false};
};

} // namespace

void QtBackgroundWork::run(const Job& job, const ProgressView& view) {
    const CoreGate::Closed closed;
    const InputGuard::Busy busy;
    QEventLoop loop;
    QueuedProgress progress(loop, view);
    std::exception_ptr failure;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        try {
            job(progress);
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    if (!done) loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
    progress.deliver(); // the last report, which the loop may not have reached
    if (failure) std::rethrow_exception(failure);
}

} // namespace valmorka
