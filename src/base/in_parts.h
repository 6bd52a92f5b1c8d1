#pragma once
// Work shared out over a few threads, for the few jobs large enough to gain
// from it (reading a long file, making the keys of many people).
#include <algorithm>
#include <cstddef>
#include <exception>
#include <thread>
#include <vector>

namespace mf {

// Into how many parts such work is cut on this machine: one per core, at
// most four.
inline std::size_t thread_parts() {
    return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 4);
}

// Calls work(part) for every part in [0, parts): the first on this thread,
// each other one in a thread of its own. Returns once all are done; the first
// part's failure, by number, is thrown again then.
template <class Work>
void run_in_parts(std::size_t parts, const Work& work) {
    std::vector<std::exception_ptr> failed(std::max<std::size_t>(parts, 1));
    std::vector<std::thread> helpers;
    helpers.reserve(failed.size() - 1);
    const auto run = [&](std::size_t part) {
        try {
            work(part);
        } catch (...) {
            failed[part] = std::current_exception();
        }
    };
    for (std::size_t part = 1; part < parts; ++part)
        helpers.emplace_back(run, part);
    run(0);
    for (std::thread& h : helpers)
        h.join();
    for (const std::exception_ptr& e : failed)
        if (e)
            std::rethrow_exception(e);
}

} // namespace mf
