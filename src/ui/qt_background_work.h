#pragma once

#include "ports/background_work.h"

#include <QObject>

#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace valmorka {

// Runs each job on a thread of its own while the interface thread turns a local event loop that takes
// no input and runs no guarded handler (CoreGate), so only painting and the progress view happen.
// A task that is started runs on a thread of its own while the event loop goes on as usual; its
// `finished` is posted back and waits while the gate is closed.
class QtBackgroundWork : public BackgroundWork {
public:
    QtBackgroundWork();
    ~QtBackgroundWork() override;
    void run(const Job& job, const ProgressView& view = {}) override;
    void start(Task task, Finished finished) override;
    void waitForStarted() override;

private:
    void deliver(int id, const Finished& finished, std::exception_ptr failure);
    std::unique_ptr<QObject> m_receiver; // lives on the interface thread
    std::mutex m_mutex;
    std::map<int, std::thread> m_tasks;
    int m_nextId = 0;
};

} // namespace valmorka
