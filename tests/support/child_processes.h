#pragma once
// Tests that start child processes (QProcess) cannot run in a ThreadSanitizer
// build: Qt starts a child with clone(CLONE_VM | CLONE_VFORK), and the
// sanitizer's runtime of clang 14 handles that clone as a fork and then stops
// in its own check ("CHECK failed: tsan_rtl.cpp"). Such a test begins with
// MF_SKIP_WITHOUT_CHILD_PROCESSES(); every other build runs it.
#include <QtTest>

#if defined(__SANITIZE_THREAD__)
#define MF_TEST_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define MF_TEST_THREAD_SANITIZER 1
#endif
#endif

namespace mf::test {
#ifdef MF_TEST_THREAD_SANITIZER
inline constexpr bool can_start_children = false;
#else
inline constexpr bool can_start_children = true;
#endif
} // namespace mf::test

#define MF_SKIP_WITHOUT_CHILD_PROCESSES()                                                                    \
    do {                                                                                                     \
        if constexpr (!mf::test::can_start_children)                                                         \
            QSKIP("no child processes under ThreadSanitizer: its runtime stops when Qt starts one");         \
    } while (false)
