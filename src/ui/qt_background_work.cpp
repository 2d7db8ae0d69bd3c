#include "ui/qt_background_work.h"

#include "ui/input_guard.h"
#include "ui/qt_guard.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QTimer>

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

QtBackgroundWork::QtBackgroundWork() : m_receiver(std::make_unique<QObject>()) {}

QtBackgroundWork::~QtBackgroundWork() {
    waitForStarted();
}

void QtBackgroundWork::start(Task task, Finished finished) {
    const std::lock_guard lock(m_mutex);
    const int id = m_nextId++;
    QObject* receiver = m_receiver.get();
    m_tasks.emplace(
        id,
        std::thread([this, id, receiver, task = std::move(task), finished = std::move(finished)]() mutable {
            std::exception_ptr failure;
            try {
                task();
            } catch (...) {
                failure = std::current_exception();
            }
            // The receiver outlives this thread: it goes only after every task was joined.
            QMetaObject::invokeMethod(
                receiver,
                [this, id, finished = std::move(finished), failure] { deliver(id, finished, failure); },
                Qt::QueuedConnection);
        }));
}

void QtBackgroundWork::deliver(int id, const Finished& finished, std::exception_ptr failure) {
    if (!CoreGate::isOpen()) {
        // An operation waits on `run`: the result comes after it, as a tick of the timer would.
        QTimer::singleShot(20, m_receiver.get(),
                           [this, id, finished, failure] { deliver(id, finished, failure); });
        return;
    }
    std::thread done;
    {
        const std::lock_guard lock(m_mutex);
        auto it = m_tasks.find(id);
        if (it == m_tasks.end()) return; // waited for by its owner, who no longer wants the result
        done = std::move(it->second);
        m_tasks.erase(it);
    }
    done.join(); // it has posted this and ends
    if (!finished) return;
    try {
        finished(failure);
    } catch (const std::exception& e) {
        ErrorReporter::report(nullptr, e);
    } catch (...) {
        ErrorReporter::reportUnknown(nullptr);
    }
}

void QtBackgroundWork::waitForStarted() {
    std::map<int, std::thread> tasks;
    {
        const std::lock_guard lock(m_mutex);
        tasks.swap(m_tasks);
    }
    for (auto& [id, thread] : tasks)
        thread.join();
}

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
