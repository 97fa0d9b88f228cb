// A time limit of a test's own: the case runs on a thread of its own, and one
// that has not ended within the limit (a read waiting for a FIFO's writer, a
// loop over a sheet's every cell) fails the test and ends the program at once
// instead of leaving it hanging.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>

template <class F>
void WithinSeconds(int seconds, const std::string& what, F&& run)
{
    auto done = std::async(std::launch::async, std::forward<F>(run));
    if (done.wait_for(std::chrono::seconds(seconds)) != std::future_status::ready) {
        ADD_FAILURE() << what << ": not done within " << seconds << " s";
        std::fflush(nullptr);
        std::_Exit(1);
    }
    done.get();
}
