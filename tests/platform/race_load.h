// What a race test of the locks runs beside, and how long: set by hand for a
// long run, small by default.
//   KV_LOCK_RACE_ROUNDS  the rounds of each case (the test's own default else)
//   KV_LOCK_RACE_LOAD    when set, busy loops, one and a half per core, run
//                        beside the race while the object lives
#pragma once
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <thread>
#include <vector>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

inline int RaceRounds(int byDefault)
{
    const char* rounds = std::getenv("KV_LOCK_RACE_ROUNDS");
    return rounds && std::atoi(rounds) > 0 ? std::atoi(rounds) : byDefault;
}

class RaceLoad {
public:
    RaceLoad()
    {
        if (!std::getenv("KV_LOCK_RACE_LOAD")) return;
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < cores * 3 / 2; ++i) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                volatile unsigned long n = 0;
                for (;;) n = n + 1;
            }
            if (pid > 0) m_busy.push_back(pid);
        }
    }
    ~RaceLoad()
    {
        for (const pid_t pid : m_busy) ::kill(pid, SIGKILL);
        for (const pid_t pid : m_busy) ::waitpid(pid, nullptr, 0);
    }
    RaceLoad(const RaceLoad&) = delete;
    RaceLoad& operator=(const RaceLoad&) = delete;

private:
    std::vector<pid_t> m_busy;
};
