/*
 * Delivers mails one at a time on a worker thread and keeps the result of the last one. The mutex
 * guards the queue, the flags and that result, but is released while a mail is sent and its
 * callback runs. One condition variable serves both the worker waiting for mail and callers
 * waiting for idleness.
 */
#include "mail/background_mail.h"

namespace valmorka {

BackgroundMail::~BackgroundMail() {
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
        m_waiting.clear();
    }
    // Ends a running delivery early, so the join below does not sit through its timeouts.
    m_stop.request();
    m_changed.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

void BackgroundMail::post(MailJob job, std::function<void(bool)> done) {
    std::lock_guard lock(m_mutex);
    if (m_quit) return;
    // The mail dropped here never gets its callback.
    if (m_waiting.size() >= kMaxWaiting) m_waiting.pop_front();
    m_waiting.push_back({std::move(job), std::move(done)});
    // The thread starts with the first mail: a program that never mails in the background has none.
    if (!m_thread.joinable()) m_thread = std::thread([this] { work(); });
    m_changed.notify_all();
}

void BackgroundMail::work() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_quit || !m_waiting.empty(); });
        if (m_quit) return;
        Waiting next = std::move(m_waiting.front());
        m_waiting.pop_front();
        // Set before unlocking, or idle() would see an empty queue while this mail is still going
        // out.
        m_sending = true;
        lock.unlock();
        const MailJob& job = next.job;
        const std::optional<std::string> failure = deliverMail(job, &m_stop);
        // Runs unlocked, so it may call post(); waitIdle() would wait for itself here.
        if (next.done) next.done(!failure);
        Outcome outcome{!failure,
                        failure ? *failure
                                : "OK: Příjemců: " + std::to_string(job.recipients.size()) + " Příloh: " +
                                      std::to_string(job.attachments.size() + job.attachedData.size())};
        lock.lock();
        m_last = std::move(outcome);
        m_sending = false;
        m_changed.notify_all();
    }
}

void BackgroundMail::waitIdle() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_quit || (m_waiting.empty() && !m_sending); });
}

bool BackgroundMail::idle() const {
    std::lock_guard lock(m_mutex);
    return m_waiting.empty() && !m_sending;
}

std::optional<BackgroundMail::Outcome> BackgroundMail::lastOutcome() const {
    std::lock_guard lock(m_mutex);
    return m_last;
}

} // namespace valmorka
