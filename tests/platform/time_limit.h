// A guard of a test's own against an endless block: the case runs on a
// thread of its own, and one that has not ended long after any machine,
// however slow or busy, would have ended it (a read waiting for a FIFO's
// writer, a loop that never ends) fails the test and ends the program at
// once with its name, instead of hanging until ctest's own time limit (600
// s, 900 under the sanitizers) ends it without a word. How long a case
// takes is never judged here: times are measured in the benchmarks.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>

// Far beyond what any case guarded so takes on a slow machine under load,
// and within ctest's limit.
constexpr std::chrono::seconds kEndlessBlock(300);

template <class F>
void GuardAgainstEndlessBlock(const std::string& what, F&& run)
{
    auto done = std::async(std::launch::async, std::forward<F>(run));
    if (done.wait_for(kEndlessBlock) != std::future_status::ready) {
        ADD_FAILURE() << what << ": still blocked after " << kEndlessBlock.count() << " s";
        std::fflush(nullptr);
        std::_Exit(1);
    }
    done.get();
}
