// Runs a piece of a test as another person of this machine (nobody, daemon),
// in a child process that gives up root for that person's ids and groups.
// Only root can do that; the child answers with a text through a pipe.
#pragma once
#include <cerrno>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <csignal>
#include <cstdlib>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

struct Person {
    uid_t uid = 0;
    gid_t gid = 0;
    std::vector<gid_t> groups;  // the supplementary groups the process has
    std::string what;           // for messages

    // A person of the account database, with the groups it gives, and more.
    static std::optional<Person> Named(const char* name, std::vector<gid_t> extra = {})
    {
        const struct passwd* pw = ::getpwnam(name);
        if (!pw) return std::nullopt;
        Person p{pw->pw_uid, pw->pw_gid, {pw->pw_gid}, name};
        int count = 64;
        std::vector<gid_t> groups(64);
        if (::getgrouplist(name, pw->pw_gid, groups.data(), &count) >= 0) p.groups.assign(groups.begin(), groups.begin() + count);
        p.groups.insert(p.groups.end(), extra.begin(), extra.end());
        return p;
    }
};

// Whether tests can act as other people here (they run as root).
inline bool CanActAsOthers() { return ::geteuid() == 0; }

// Gives up root for good and becomes `who`, with its groups: for a child
// process only.
inline bool BecomeForGood(const Person& who)
{
    return ::setgroups(who.groups.size(), who.groups.data()) == 0 && ::setgid(who.gid) == 0 &&
           ::setuid(who.uid) == 0;
}

// Runs `work` as `who` in a child process and returns its answer; nullopt
// when the child could not become that person or did not answer.
inline std::optional<std::string> AsPerson(const Person& who, const std::function<std::string()>& work)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return std::nullopt;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return std::nullopt;
    }
    if (child == 0) {
        ::close(pipeFds[0]);
        if (!BecomeForGood(who)) ::_exit(2);
        const std::string answer = work();
        std::size_t done = 0;
        while (done < answer.size()) {
            const ssize_t n = ::write(pipeFds[1], answer.data() + done, answer.size() - done);
            if (n <= 0) ::_exit(3);
            done += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string answer;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return answer;
}

// This process acts as `who` while it lives: its effective user, group and
// groups are that person's in every thread, its real ones stay root's, so
// that root comes back at the end. For driving the program's own objects in
// the test process as another person.
class ActingAs {
public:
    explicit ActingAs(const Person& who)
    {
        const int count = ::getgroups(0, nullptr);
        m_groups.resize(static_cast<std::size_t>(count > 0 ? count : 0));
        if (count > 0 && ::getgroups(count, m_groups.data()) != count) m_groups.clear();
        m_gid = ::getegid();
        m_acting = ::setgroups(who.groups.size(), who.groups.data()) == 0 && ::setegid(who.gid) == 0 &&
                   ::seteuid(who.uid) == 0;
    }
    ~ActingAs()
    {
        if (::seteuid(0) != 0 || ::setegid(m_gid) != 0 || ::setgroups(m_groups.size(), m_groups.data()) != 0)
            std::abort();  // a test that cannot become root again must not go on
    }
    ActingAs(const ActingAs&) = delete;
    ActingAs& operator=(const ActingAs&) = delete;
    bool Acting() const { return m_acting; }

private:
    std::vector<gid_t> m_groups;
    gid_t m_gid = 0;
    bool m_acting = false;
};

// Why a folder cannot serve tests of other people, or empty: they must be
// able to reach it (every folder above it searchable by all).
inline std::string UnreachableByOthers(const std::string& folder)
{
    const std::optional<Person> nobody = Person::Named("nobody");
    if (!nobody) return "there is no user nobody";
    const std::optional<std::string> reached =
        AsPerson(*nobody, [&folder] { return std::string(::access(folder.c_str(), X_OK) == 0 ? "yes" : "no"); });
    return reached == "yes" ? std::string()
                            : "nobody cannot reach " + folder + " (TMPDIR must lie in folders others may search)";
}

// A child process that does something (`setUp` says whether it could) and
// then waits until it is let go: by this object's end, or this process's.
class HoldingChild {
public:
    explicit HoldingChild(const std::function<bool()>& setUp)
    {
        int ready[2];
        int hold[2];
        if (::pipe(ready) != 0) return;
        if (::pipe(hold) != 0) {
            ::close(ready[0]);
            ::close(ready[1]);
            return;
        }
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            ::close(hold[1]);
            const char said = setUp() ? 'Y' : 'N';
            if (::write(ready[1], &said, 1) != 1) ::_exit(2);
            char c;
            while (::read(hold[0], &c, 1) > 0) {
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(hold[0]);
        m_hold = hold[1];
        char said = 0;
        m_ready = m_pid > 0 && ::read(ready[0], &said, 1) == 1 && said == 'Y';
        ::close(ready[0]);
    }
    ~HoldingChild()
    {
        if (m_hold >= 0) ::close(m_hold);
        if (m_pid > 0) ::waitpid(m_pid, nullptr, 0);
    }
    HoldingChild(const HoldingChild&) = delete;
    HoldingChild& operator=(const HoldingChild&) = delete;
    bool Ready() const { return m_ready; }
    pid_t Pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
    int m_hold = -1;
    bool m_ready = false;
};
