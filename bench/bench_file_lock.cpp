// Taking and letting go of the start-up folder's lock, as a start does, in a
// shared folder (sticky bit) by a person who may not read, nor remove, what
// another account left there: lock files of the second form of the lock's
// name, 0 to 2,000 of them, while some process of the machine holds 5,000
// kernel locks on files of its own; and with the folder itself locked by
// another account's process. Needs root, to act as nobody and daemon.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "../tests/platform/another_person.h"
#include "platform/safekeeping/file_lock.h"

namespace {

namespace fs = std::filesystem;

constexpr int kLocksElsewhere = 5000;

using Child = HoldingChild;

// A process that holds kernel locks on `count` files of its own in `folder`.
std::unique_ptr<Child> HoldLocksElsewhere(const std::string& folder, int count)
{
    return std::make_unique<Child>([folder, count] {
        struct rlimit limit {};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur < rlim_t(count) + 64) return false;
        for (int i = 0; i < count; ++i) {
            const std::string path = folder + "/held" + std::to_string(i);
            const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0) return false;
        }
        return true;
    });
}

// A shared start-up folder (sticky bit) with `planted` files of daemon's in
// the second form of the lock's name, which nobody may neither read nor
// remove; nobody then takes the lock there.
struct PlantedFolder {
    std::string root;
    std::string folder;
    std::string elsewhere;
    bool ok = false;
    std::string why;

    explicit PlantedFolder(int planted)
    {
        std::string tmpl = (fs::temp_directory_path() / "kv_bench_lock.XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) {
            why = "no temporary folder";
            return;
        }
        root = tmpl;
        ::chmod(root.c_str(), 0755);
        folder = root + "/shared";
        elsewhere = root + "/elsewhere";
        fs::create_directory(folder);
        fs::create_directory(elsewhere);
        ::chmod(folder.c_str(), 01777);
        ::chmod(elsewhere.c_str(), 0700);
        const auto daemon = Person::Named("daemon");
        if (!CanActAsOthers() || !daemon || !Person::Named("nobody")) {
            why = "needs root, and the users nobody and daemon";
            return;
        }
        why = UnreachableByOthers(folder);
        if (!why.empty()) return;
        for (int i = 0; i < planted; ++i) {
            std::string path = folder + "/.~korvante.lock.XXXXXX";
            const int fd = ::mkstemp(path.data());
            if (fd < 0 || ::write(fd, "pid=1\n", 6) != 6 || ::fchown(fd, daemon->uid, daemon->gid) != 0 ||
                ::fchmod(fd, 0600) != 0) {
                why = "cannot plant lock files";
                return;
            }
            ::close(fd);
        }
        ok = true;
    }
    ~PlantedFolder()
    {
        std::error_code ec;
        if (!root.empty()) fs::remove_all(root, ec);
    }
};

// One start's lock: taken by nobody in the folder, and let go again.
void TakeAndLetGo(benchmark::State& state, const std::string& folder)
{
    const Person nobody = *Person::Named("nobody");
    ActingAs as(nobody);
    if (!as.Acting()) {
        state.SkipWithError("cannot act as nobody");
        return;
    }
    const LockOwner me = ThisProcessOwner(":150");
    for (auto _ : state) {
        FileLock::Result taken = FileLock::Take(FolderLockPlace(folder), me);
        if (taken.outcome != FileLock::Outcome::Taken) {
            state.SkipWithError("the lock was not taken");
            return;
        }
        taken.lock.reset();
    }
}

// The 5,000 locks held elsewhere beside a planted folder; nothing, the
// benchmark skipped saying why, where either could not be made.
std::unique_ptr<Child> LocksHeldBeside(benchmark::State& state, const PlantedFolder& planted)
{
    if (!planted.ok) {
        state.SkipWithError(planted.why.c_str());
        return nullptr;
    }
    auto holder = HoldLocksElsewhere(planted.elsewhere, kLocksElsewhere);
    if (!holder->Ready()) {
        state.SkipWithError("cannot hold 5,000 locks elsewhere");
        return nullptr;
    }
    return holder;
}

void BM_StartInAFolderWithPlantedLockNames(benchmark::State& state)
{
    PlantedFolder planted(int(state.range(0)));
    const auto holder = LocksHeldBeside(state, planted);
    if (!holder) return;
    TakeAndLetGo(state, planted.folder);
}
BENCHMARK(BM_StartInAFolderWithPlantedLockNames)->ArgName("planted")->Arg(0)->Arg(500)->Arg(2000)
    ->Unit(benchmark::kMillisecond);

// The folder itself locked by a process of daemon's (anyone who may read a
// folder may lock it): 0 a clean folder, 1 locked exclusively, 2 shared.
void BM_StartInAFolderAnotherAccountLocked(benchmark::State& state)
{
    PlantedFolder planted(0);
    if (!planted.ok) {
        state.SkipWithError(planted.why.c_str());
        return;
    }
    std::unique_ptr<Child> squatter;
    if (state.range(0) != 0) {
        const Person daemon = *Person::Named("daemon");
        const std::string folder = planted.folder;
        const int how = state.range(0) == 1 ? LOCK_EX : LOCK_SH;
        squatter = std::make_unique<Child>([daemon, folder, how] {
            if (!BecomeForGood(daemon)) return false;
            const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            return fd >= 0 && ::flock(fd, how) == 0;
        });
        if (!squatter->Ready()) {
            state.SkipWithError("daemon cannot lock the folder");
            return;
        }
    }
    TakeAndLetGo(state, planted.folder);
}
BENCHMARK(BM_StartInAFolderAnotherAccountLocked)->ArgName("locked")->Arg(0)->Arg(1)->Arg(2)
    ->Unit(benchmark::kMillisecond);

// A start beside a lock file nobody holds at the lock's name, while 5,000
// kernel locks are held elsewhere: 0 nothing left there, 1 nobody's own left
// by a crash, 2 daemon's, which nobody may not open. The counter gives the
// readings of the kernel's table a start made.
void BM_StartBesideALeftover(benchmark::State& state)
{
    PlantedFolder planted(0);
    const auto holder = LocksHeldBeside(state, planted);
    if (!holder) return;
    const Person who = *Person::Named(state.range(0) == 2 ? "daemon" : "nobody");
    const std::string lock = FolderLockPath(planted.folder);
    auto plant = [&] {
        if (state.range(0) == 0) return true;
        const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        const bool made = fd >= 0 && ::write(fd, "pid=999999999\n", 14) == 14 && ::fchown(fd, who.uid, who.gid) == 0;
        if (fd >= 0) ::close(fd);
        return made;
    };
    const Person nobody = *Person::Named("nobody");
    double readings = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const bool made = plant();
        state.ResumeTiming();
        if (!made) {
            state.SkipWithError("cannot leave a lock file");
            return;
        }
        ActingAs as(nobody);
        FileLock::Result taken = FileLock::Take(FolderLockPlace(planted.folder), ThisProcessOwner(":150"));
        readings += FileLock::LastSteps().tableReadings;
        if (taken.outcome != FileLock::Outcome::Taken) {
            state.SkipWithError("the lock was not taken");
            return;
        }
        taken.lock.reset();
    }
    state.counters["readings"] = benchmark::Counter(readings, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_StartBesideALeftover)->ArgName("left")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
