#pragma once

#include "store/data_dir.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace valmorka {

// Sends the till's central outbox on a thread of its own while the till sells: a round every few
// seconds while the database takes the records, and, while it cannot be reached or refuses, again
// after a pause that doubles up to five minutes. Nothing here ever waits for the interface thread nor
// makes it wait: the till only hands over the settings in force and reads how many records wait.
class CentralUpload {
public:
    static constexpr std::chrono::seconds kInterval{3};
    // Empty records kept ready for the checkouts between two rounds (two records a checkout with EET).
    static constexpr size_t kSpares = 6;
    static constexpr std::chrono::seconds kFirstRetry{5};
    static constexpr std::chrono::seconds kLongestRetry{300};

    explicit CentralUpload(const DataDir& dataDir);
    // A round in progress ends with its record (a connection attempt within its time-out).
    ~CentralUpload();
    CentralUpload(const CentralUpload&) = delete;
    CentralUpload& operator=(const CentralUpload&) = delete;

    // The settings in force; an empty connection string stops the rounds. The thread starts with the
    // first database set. Cheap: called at every tick of the till's clock.
    void configure(const std::string& conninfo, const std::string& tillId, const std::string& shop);
    // A round now, whatever the pause says (after the settings changed, from a test).
    void kick();

    // Records waiting as the last round left them; nothing before the first round.
    std::optional<size_t> waiting() const;
    // Why the last round stopped; empty when it sent everything.
    std::string lastError() const;
    // How many rounds have ended: a test waits for the next one.
    size_t rounds() const { return m_rounds.load(); }

private:
    void work();

    DataDir m_dataDir;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::string m_conninfo;
    std::string m_tillId;
    std::string m_shop;
    bool m_kicked = false;
    bool m_quit = false;
    std::optional<size_t> m_waiting;
    std::string m_error;
    std::atomic<size_t> m_rounds{0};
    std::thread m_thread;
};

} // namespace valmorka
