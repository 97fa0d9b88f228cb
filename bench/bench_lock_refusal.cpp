// How long a start waits to be told who holds its start-up folder: while a
// copy of the program holds the lock, while another process holds a file at
// the lock's name (no copy: it never says it took the lock), and beside a
// process that holds a file of the second form of the name only while it
// sees a taker's file. The counters give what a take did on average: its
// tries, its looks and its pauses between looks. Run it beside busy loops
// to see the figures of a loaded machine. The second argument puts that
// many other files in the folder (a project folder's drawings and sheets):
// a refusal costs about the same among them as in an empty folder.
// BM_RefusedStartBesideALongTable does the same while a process elsewhere
// holds 5,000 locks, so that the kernel's table of locks runs over many
// pages: its counter `readings` gives the readings of that table a refusal
// makes.
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "../tests/platform/another_person.h"
#include "platform/safekeeping/file_lock.h"

namespace {

namespace fs = std::filesystem;

struct ScratchFolder {
    std::string path;
    ScratchFolder()
    {
        std::string tmpl = (fs::temp_directory_path() / "kv_bench_refusal.XXXXXX").string();
        if (::mkdtemp(tmpl.data())) path = tmpl;
    }
    ~ScratchFolder()
    {
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
};

// Whether a file of the lock other than `own` stands in `folder`.
bool AnotherFileBeside(const std::string& folder, const std::string& name, const std::string& own)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return false;
    bool found = false;
    while (const struct dirent* e = ::readdir(dir)) {
        const std::string entry = e->d_name;
        if (entry != own && entry.rfind(name, 0) == 0) found = true;
    }
    ::closedir(dir);
    return found;
}

// The holder of each case, in a process of its own.
std::unique_ptr<HoldingChild> Holder(int kind, const std::string& folder)
{
    const std::string lock = FolderLockPath(folder);
    const std::string name = fs::path(lock).filename().string();
    switch (kind) {
    case 0:
        return std::make_unique<HoldingChild>([lock] {
            return FileLock::Take(lock, ThisProcessOwner(":141")).lock.release() != nullptr;
        });
    case 1:
        return std::make_unique<HoldingChild>([lock] {
            const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
            return fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        });
    default:
        return std::make_unique<HoldingChild>([lock, folder, name] {
            const std::string own = name + ".watch1";
            const int fd = ::open((lock + ".watch1").c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
            if (fd < 0) return false;
            std::thread([fd, folder, name, own] {
                for (;;) {
                    ::flock(fd, AnotherFileBeside(folder, name, own) ? LOCK_EX | LOCK_NB : LOCK_UN);
                    ::usleep(100);
                }
            }).detach();
            return true;
        });
    }
}

// Takes the folder's lock as a copy on display :142 would, once an
// iteration, and counts what each take did: its tries, looks, waits, the
// listings of the folder and the readings of the kernel's table of locks.
void TakeTheFolderAgainAndAgain(benchmark::State& state, const std::string& folder)
{
    const std::string lock = FolderLockPath(folder);
    const LockOwner me = ThisProcessOwner(":142");
    double attempts = 0, looks = 0, waits = 0, refused = 0, listings = 0, readings = 0;
    for (auto _ : state) {
        FileLock::Result r = FileLock::Take(lock, me);
        const FileLock::Steps steps = FileLock::LastSteps();
        attempts += steps.attempts;
        looks += steps.looks;
        listings += steps.listings;
        waits += steps.waits;
        readings += steps.tableReadings;
        refused += r.outcome == FileLock::Outcome::HeldElsewhere;
        if (r.outcome == FileLock::Outcome::Failed) {
            state.SkipWithError("a take failed");
            return;
        }
        r.lock.reset();
    }
    const auto average = [&state](const char* name, double total) {
        state.counters[name] = benchmark::Counter(total, benchmark::Counter::kAvgIterations);
    };
    average("attempts", attempts);
    average("looks", looks);
    average("waits", waits);
    average("listings", listings);
    average("readings", readings);
    average("refused", refused);
}

void BM_RefusedStart(benchmark::State& state)
{
    ScratchFolder scratch;
    if (scratch.path.empty()) {
        state.SkipWithError("no scratch folder");
        return;
    }
    for (long i = 0; i < state.range(1); ++i) {
        const std::string other = scratch.path + "/工程" + std::to_string(i) + ".vq5";
        const int fd = ::open(other.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            state.SkipWithError("cannot fill the folder");
            return;
        }
        ::close(fd);
    }
    const auto holder = Holder(int(state.range(0)), scratch.path);
    if (!holder->Ready()) {
        state.SkipWithError("the holder could not hold the lock");
        return;
    }
    TakeTheFolderAgainAndAgain(state, scratch.path);
}
// 0: a copy holds the lock; 1: another process holds a file at its name;
// 2: another process holds a second form only while it sees a taker's file.
BENCHMARK(BM_RefusedStart)
    ->ArgNames({"holder", "files"})
    ->ArgsProduct({{0, 1, 2}, {0, 2000, 20000}})
    ->Unit(benchmark::kMillisecond);

// A process elsewhere that holds `count` locks, each on a file of its own.
std::unique_ptr<HoldingChild> ManyLocksIn(const std::string& folder, int count)
{
    return std::make_unique<HoldingChild>([folder, count] {
        for (int i = 0; i < count; ++i) {
            const std::string path = folder + "/" + std::to_string(i);
            const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
            if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) return false;
        }
        return true;
    });
}

void BM_RefusedStartBesideALongTable(benchmark::State& state)
{
    ScratchFolder scratch;
    ScratchFolder elsewhere;
    if (scratch.path.empty() || elsewhere.path.empty()) {
        state.SkipWithError("no scratch folder");
        return;
    }
    const auto many = ManyLocksIn(elsewhere.path, 5000);
    if (!many->Ready()) {
        state.SkipWithError("the locks elsewhere could not be held");
        return;
    }
    const auto holder = Holder(int(state.range(0)), scratch.path);
    if (!holder->Ready()) {
        state.SkipWithError("the holder could not hold the lock");
        return;
    }
    TakeTheFolderAgainAndAgain(state, scratch.path);
}
// 0: a copy holds the lock; 1: another process holds a file at its name.
BENCHMARK(BM_RefusedStartBesideALongTable)
    ->ArgNames({"holder"})
    ->DenseRange(0, 1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
