#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <optional>
#include <thread>
#include <vector>

namespace valmorka {

// Items `read(i)` for i = 0 … count − 1, read by a few threads a batch ahead of `use(i, item)`, which
// runs on the calling thread in order. A year's closing reads 108,000 archived accounts and 100,000
// cards, one small file each: on one thread the waits for the files are most of its time. What a read
// throws is thrown from the place of that item, after the items before it have been used, as a read on
// one thread would do. `read` must be safe to call from several threads at once.
template <class T, class Read, class Use> void readAhead(size_t count, const Read& read, const Use& use) {
    constexpr size_t kBatch = 1024;
    const size_t threads = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4);
    struct Batch {
        size_t from = 0;
        std::vector<std::optional<T>> items;
        std::vector<std::exception_ptr> errors;
        std::vector<std::thread> readers;
        std::atomic<size_t> next{0};
        void join() {
            for (auto& t : readers)
                t.join();
            readers.clear();
        }
        ~Batch() { join(); }
    };
    auto start = [&](Batch& b, size_t from) {
        b.from = from;
        const size_t n = std::min(kBatch, count - from);
        b.items.assign(n, std::nullopt);
        b.errors.assign(n, nullptr);
        b.next = 0;
        for (size_t t = 0; t < threads && t < n; ++t) {
            b.readers.emplace_back([&b, &read, n] {
                for (size_t i; (i = b.next++) < n;) {
                    try {
                        b.items[i].emplace(read(b.from + i));
                    } catch (...) {
                        b.errors[i] = std::current_exception();
                    }
                }
            });
        }
    };
    if (count == 0) return;
    Batch batches[2];
    start(batches[0], 0);
    for (size_t from = 0, k = 0; from < count; from += kBatch, k ^= 1) {
        Batch& b = batches[k];
        b.join();
        if (from + kBatch < count) start(batches[k ^ 1], from + kBatch);
        for (size_t i = 0; i < b.items.size(); ++i) {
            if (b.errors[i]) std::rethrow_exception(b.errors[i]);
            use(b.from + i, std::move(*b.items[i]));
        }
        b.items.clear();
    }
}

} // namespace valmorka
