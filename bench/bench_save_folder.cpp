// A save, and the look a start takes at a folder, in a folder every account
// may write (the sticky bit set) where another account has left many small
// files named as the saves' old files, which the person can neither remove
// nor rename: the argument is how many. Compare /0 with the others.
//
// The files are planted as root and the timed part acts as the account
// nobody, so the benchmark needs root; elsewhere it says so and skips.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/safekeeping/safe_save.h"

#include "../tests/platform/another_person.h"

namespace {

// A sticky folder under the temporary folder: nobody's project and `planted`
// old files of daemon's, each a few bytes.
class PlantedFolder {
public:
    explicit PlantedFolder(int planted)
    {
        namespace fs = std::filesystem;
        const struct passwd* nobody = ::getpwnam("nobody");
        if (nobody) {
            m_uid = nobody->pw_uid;
            m_gid = nobody->pw_gid;
        }
        const struct passwd* daemon = ::getpwnam("daemon");
        if (::geteuid() != 0 || !nobody || !daemon) {
            m_skip = "needs root and the accounts nobody and daemon";
            return;
        }
        const uid_t daemonUid = daemon->pw_uid;
        const gid_t daemonGid = daemon->pw_gid;
        m_dir = (fs::temp_directory_path() / ("kv_bench_planted_" + std::to_string(planted) + "_" +
                                             std::to_string(::getpid())))
                    .string();
        fs::create_directories(m_dir);
        ::chmod(m_dir.c_str(), 01777);
        // The project first: root's save would clear the planted files away.
        if (!SafeSave(Project(), std::string("nobody's project\n")) ||
            ::chown(Project().c_str(), m_uid, m_gid) != 0)
            m_skip = "the project could not be made";
        static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        for (int i = 0; i < planted; ++i) {
            std::string name = ".~kv";
            for (int n = i, k = 0; k < 6; ++k, n /= 62) name += kLetters[n % 62];
            name += ".old";
            const std::string path = m_dir + "/" + name;
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            const std::string bytes = "planted " + std::to_string(i % 10) + "\n";
            if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
                ::fchown(fd, daemonUid, daemonGid) != 0)
                m_skip = "the planted files could not be made";
            if (fd >= 0) ::close(fd);
        }
    }
    ~PlantedFolder()
    {
        std::error_code ec;
        if (!m_dir.empty()) std::filesystem::remove_all(m_dir, ec);
    }
    PlantedFolder(const PlantedFolder&) = delete;
    PlantedFolder& operator=(const PlantedFolder&) = delete;

    const std::string& Skip() const { return m_skip; }
    const std::string& Path() const { return m_dir; }
    std::string Project() const { return m_dir + "/p.vq5"; }

private:
    std::string m_dir;
    std::string m_skip;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
};

// Runs `step` as nobody beside a folder of `state.range(0)` planted files,
// once per iteration; false from it ends the run with `error`.
template <typename Step>
void AsNobodyBesidePlanted(benchmark::State& state, Step step)
{
    PlantedFolder folder(static_cast<int>(state.range(0)));
    if (!folder.Skip().empty()) {
        state.SkipWithError(folder.Skip().c_str());
        return;
    }
    const std::optional<Person> nobody = Person::Named("nobody");
    std::optional<ActingAs> as;
    if (nobody) as.emplace(*nobody);
    if (!as || !as->Acting()) {
        state.SkipWithError("could not act as nobody");
        return;
    }
    for (auto _ : state) {
        std::string error;
        if (!step(folder, &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
}

void BM_SaveBesidePlantedOldFiles(benchmark::State& state)
{
    const std::string bytes(4096, 'x');
    AsNobodyBesidePlanted(state, [&bytes](PlantedFolder& folder, std::string* error) {
        return SafeSave(folder.Project(), bytes, error);
    });
}
BENCHMARK(BM_SaveBesidePlantedOldFiles)->Arg(0)->Arg(500)->Arg(1000)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_StartBesidePlantedOldFiles(benchmark::State& state)
{
    AsNobodyBesidePlanted(state, [](PlantedFolder& folder, std::string*) {
        benchmark::DoNotOptimize(RepairInterruptedSaves(folder.Path()));
        return true;
    });
}
BENCHMARK(BM_StartBesidePlantedOldFiles)->Arg(0)->Arg(500)->Arg(1000)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The look a start takes at a folder every account may write where the
// person (nobody) left an old file of a save with no journal naming it, a
// megabyte long, beside its own copy of those bytes, and another account
// (daemon) has left `state.range(0)` files of that size (holes, their first
// bytes differing). Counts the starts that kept the old file aside (told of
// it) although its copy is there.
void BM_StartBesideFilesOfAnotherOfTheOldFilesSize(benchmark::State& state)
{
    namespace fs = std::filesystem;
    const int planted = static_cast<int>(state.range(0));
    PlantedFolder folder(0);
    const std::optional<Person> nobody = Person::Named("nobody");
    const std::optional<Person> daemon = Person::Named("daemon");
    if (!folder.Skip().empty() || !nobody || !daemon) {
        state.SkipWithError(folder.Skip().empty() ? "needs the accounts nobody and daemon" : folder.Skip().c_str());
        return;
    }
    const std::string bytes(1 << 20, 'o');
    for (int i = 0; i < planted; ++i) {
        const std::string path = folder.Path() + "/n" + std::to_string(i);
        const std::string first = "n" + std::to_string(i);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const bool made = fd >= 0 && ::write(fd, first.data(), first.size()) == static_cast<ssize_t>(first.size()) &&
                          ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 &&
                          ::fchown(fd, daemon->uid, daemon->gid) == 0;
        if (fd >= 0) ::close(fd);
        if (!made) {
            state.SkipWithError("the planted files could not be made");
            return;
        }
    }
    std::optional<ActingAs> as;
    as.emplace(*nobody);
    if (!as->Acting()) {
        state.SkipWithError("could not act as nobody");
        return;
    }
    const std::string old = folder.Path() + "/.~kvLEFTOV.old";
    const std::string kept = folder.Path() + "/interrupted-save-1.old";
    if (!SafeSave(folder.Path() + "/copy.lib", bytes)) {
        state.SkipWithError("the copy could not be made");
        return;
    }
    std::int64_t keptAside = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::error_code ec;
        fs::remove(kept, ec);
        const int fd = ::open(old.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const bool made = fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
        if (fd >= 0) ::close(fd);
        if (!made) {
            state.SkipWithError("the old file could not be made");
            break;
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(RepairInterruptedSaves(folder.Path()));
        state.PauseTiming();
        keptAside += fs::exists(kept, ec) ? 1 : 0;
        state.ResumeTiming();
    }
    std::error_code ec;
    fs::remove(kept, ec);
    fs::remove(old, ec);
    state.counters["kept aside"] = static_cast<double>(keptAside);
}
BENCHMARK(BM_StartBesideFilesOfAnotherOfTheOldFilesSize)->Arg(0)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

// A set save of a library and its catalogue that replaces both, the
// library `megabytes` large: the journal reads each old file and each new
// one to its end for the SHA-256 digest it keeps of their bytes, whatever
// their size.
void BM_SetSaveOfALibraryAndItsCatalogue(benchmark::State& state)
{
    namespace fs = std::filesystem;
    const std::string dir =
        (fs::temp_directory_path() / ("kv_bench_set_" + std::to_string(::getpid()))).string();
    fs::create_directories(dir);
    const std::string library(static_cast<std::size_t>(state.range(0)) << 20, 'L');
    const std::string catalogue(64 << 10, 'C');
    for (auto _ : state) {
        SafeSaveSet set;
        std::string error;
        if (!set.Stage(dir + "/WNAZDE.LIB", library, &error) || !set.Stage(dir + "/WNDE.MLL", catalogue, &error) ||
            !set.Commit(&error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
}
BENCHMARK(BM_SetSaveOfALibraryAndItsCatalogue)->Arg(1)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
