/*
 * Runs the rounds that send the till's outbox to the central database on one background thread.
 * configure stores the settings and starts the thread, kick and configure wake it through m_wake,
 * and work copies the settings, sends without the lock and stores the outcome that waiting and
 * lastError read. m_mutex guards the settings, the flags and that outcome.
 */
#include "central/central_upload.h"

#include "central/central_db.h"
#include "store/central_outbox.h"

#include <algorithm>

namespace valmorka {

CentralUpload::CentralUpload(const DataDir& dataDir) : m_dataDir(dataDir) {}

// m_quit is set under the lock so that work cannot miss it between testing its condition and
// falling asleep.
CentralUpload::~CentralUpload() {
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

void CentralUpload::configure(const std::string& conninfo, const std::string& tillId,
                              const std::string& shop) {
    bool changed = false;
    {
        std::lock_guard lock(m_mutex);
        if (conninfo == m_conninfo && tillId == m_tillId && shop == m_shop) return;
        changed = true;
        m_conninfo = conninfo;
        m_tillId = tillId;
        m_shop = shop;
        m_kicked = true;
        if (conninfo.empty()) {
            m_waiting.reset();
            m_error.clear();
        }
        // The new thread blocks on m_mutex in work until this block ends. Emptying the connection
        // string later leaves the thread asleep rather than ending it.
        if (!m_thread.joinable() && !conninfo.empty()) m_thread = std::thread([this] { work(); });
    }
    if (changed) m_wake.notify_all();
}

void CentralUpload::kick() {
    {
        std::lock_guard lock(m_mutex);
        m_kicked = true;
    }
    m_wake.notify_all();
}

std::optional<size_t> CentralUpload::waiting() const {
    std::lock_guard lock(m_mutex);
    return m_waiting;
}

std::string CentralUpload::lastError() const {
    std::lock_guard lock(m_mutex);
    return m_error;
}

void CentralUpload::work() {
    std::chrono::seconds pause = kInterval;
    std::unique_lock lock(m_mutex);
    while (!m_quit) {
        if (m_conninfo.empty()) {
            m_wake.wait(lock, [this] { return m_quit || m_kicked; });
            m_kicked = false;
            continue;
        }
        // Copied while locked, because configure may replace the settings during the sending,
        // which runs unlocked.
        const std::string conninfo = m_conninfo;
        const CentralOutbox centre(m_dataDir, m_tillId);
        const std::string shop = m_shop;
        lock.unlock();
        CentralPush push;
        try {
            // Made here, so that the checkouts meanwhile write their records without a new name. One
            // that cannot be made costs nothing: a checkout then makes its record's file itself.
            centre.outbox().prepareSpares(kSpares);
        } catch (const std::exception&) {
        }
        try {
            push = pushCentralOutbox(centre.outbox(), conninfo, shop);
        } catch (const std::exception& e) {
            // A record that cannot be removed (a disk that refuses) goes once more next time.
            push.error = e.what();
            push.waiting = centre.outbox().count();
        }
        lock.lock();
        m_waiting = push.waiting;
        m_error = push.error.value_or("");
        ++m_rounds;
        // Failed rounds that sent nothing pause 5, 10, 20, 40, 80, 160, then 300 seconds, since
        // 320 is cut.
        pause = push.error && push.sent == 0
                    ? std::min(pause == kInterval ? kFirstRetry : pause * 2, kLongestRetry)
                    : kInterval;
        // A kick that came during the round left m_kicked set, so the wait then returns at once.
        m_wake.wait_for(lock, pause, [this] { return m_quit || m_kicked; });
        m_kicked = false;
    }
}

} // namespace valmorka
