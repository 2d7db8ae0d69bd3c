#pragma once

#include "mail/mail_sender.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace valmorka {

// Mails that must not hold the cashier: each is sent on a thread of its own, one after another, while
// the till goes on. How the last one went is kept for whoever asks later (the settings screen).
class BackgroundMail {
public:
    struct Outcome {
        bool sent = false;
        std::string status; // "OK: …" or the failure's description
    };

    BackgroundMail() = default;
    // A delivery still running is cut short; mails not started are dropped.
    ~BackgroundMail();
    BackgroundMail(const BackgroundMail&) = delete;
    BackgroundMail& operator=(const BackgroundMail&) = delete;

    // Queued behind the mails not yet sent; at most kMaxWaiting wait, the oldest waiting gives way.
    // `done` runs on the sending thread once the mail went or failed.
    void post(MailJob job, std::function<void(bool sent)> done = {});
    // Blocks until nothing is queued or sending: a command-line run before it ends.
    void waitIdle();
    bool idle() const;
    std::optional<Outcome> lastOutcome() const;

    static constexpr std::size_t kMaxWaiting = 20;

private:
    void work();

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    struct Waiting {
        MailJob job;
        std::function<void(bool)> done;
    };
    std::deque<Waiting> m_waiting;
    bool m_sending = false;
    bool m_quit = false;
    TransferStop m_stop;
    std::optional<Outcome> m_last;
    std::thread m_thread;
};

} // namespace valmorka
