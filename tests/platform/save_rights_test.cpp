// Who may write is what the system says, and a save keeps who owns a file
// and who may write it. The cases of other people run in a child process
// that has become that person (tests run as root), in folders made here with
// the owners, groups and ACLs of an office that shares them.
#include "platform/profile.h"
#include "platform/safekeeping/safe_save.h"
#include "another_person.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// The output of a command.
std::string Output(const std::string& command)
{
    std::string text;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
        ::pclose(pipe);
    }
    return text;
}

// "uid:gid mode" of a file, as the tables write what a save leaves.
std::string OwnerAndMode(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return "missing";
    char text[64];
    std::snprintf(text, sizeof text, "%u:%u %o", static_cast<unsigned>(st.st_uid), static_cast<unsigned>(st.st_gid),
                  static_cast<unsigned>(st.st_mode & 07777));
    return text;
}

// The ACL of a file, one entry a line ("user:daemon:rw-"), without comments.
std::string AclOf(const std::string& path) { return Output("getfacl -cpn " + Quoted(path) + " 2>/dev/null"); }

// A folder for the cases of other people, which they can reach; empty with
// the reason when there can be none here.
struct SharedFolder {
    TempFolder dir;
    std::string skip;

    explicit SharedFolder(bool needsAcl)
    {
        if (!CanActAsOthers()) {
            skip = "only root can act as another person";
            return;
        }
        ::chmod(dir.Path().c_str(), 0755);
        skip = UnreachableByOthers(dir.Path());
        if (!skip.empty() || !needsAcl) return;
        if (!Shell("command -v setfacl >/dev/null && command -v getfacl >/dev/null"))
            skip = "setfacl or getfacl is not installed (package acl)";
        else if (!Shell("touch " + Quoted(dir.File(".probe")) + " && setfacl -m u:nobody:rw " +
                        Quoted(dir.File(".probe")) + " 2>/dev/null"))
            skip = "the file system of TMPDIR keeps no ACLs";
        ::unlink(dir.File(".probe").c_str());
    }
    // Runs a set-up command in the folder.
    bool Run(const std::string& command) const { return Shell("cd " + Quoted(dir.Path()) + " && " + command); }
};

// What a save in the child saw: its refusal beforehand, whether it saved and
// why not, whether the person may write the folder, and what it was told.
struct Outcome {
    std::string refusal, error, notices;
    bool saved = false;
    bool folderWritable = false;
};

std::optional<Outcome> SaveAs(const Person& who, const std::string& path, const std::string& bytes)
{
    const std::string folder = path.substr(0, path.rfind('/'));
    const std::optional<std::string> answer = AsPerson(who, [&] {
        ::umask(022);
        std::string notices;
        SetSaveNoticeHandler([&notices](const std::string& n) { notices += n + "\n"; });
        const std::string refusal = SaveRefusalReason(path);
        std::string error;
        const bool saved = SafeSave(path, bytes, &error);
        return refusal + '\x1f' + SaveErrorReason(error) + '\x1f' + notices + '\x1f' + (saved ? "1" : "0") +
               (PersonMayWrite(folder) ? "1" : "0");
    });
    if (!answer) return std::nullopt;
    std::vector<std::string> parts;
    for (std::size_t start = 0;;) {
        const std::size_t end = answer->find('\x1f', start);
        parts.push_back(answer->substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    if (parts.size() != 4 || parts[3].size() != 2) return std::nullopt;
    return Outcome{parts[0], parts[1], parts[2], parts[3][0] == '1', parts[3][1] == '1'};
}

gid_t StaffGroup()
{
    const struct group* staff = ::getgrnam("staff");
    return staff ? staff->gr_gid : 54320;
}

}  // namespace

// Who may write is what the system answers for a person other than root
// (groups and ACLs count, both ways); root writes anything with a write bit,
// also another person's file; a file the system keeps from change has its
// own reason; in a folder with the sticky bit only the file's owner, the
// folder's owner and root replace a file, whatever its mode. A refused save
// leaves the file as it was and makes nothing in its folder.
TEST(SaveRights, WhoMayWriteIsWhatTheSystemSays)
{
    static const std::string stickyDaemon = StickyFolderReason("daemon");
    const char* const sticky = "mkdir F && chmod 1777 F && echo old > F/p.vq5 && chown daemon:daemon F/p.vq5 && "
                               "chmod 666 F/p.vq5";
    const struct {
        const char* what;
        const char* who;      // "root" or a user name
        bool inGroup;         // the person's process is in daemon's group, the one F is shared with
        const char* setUp;    // in the shared folder: F is the folder, F/p.vq5 the file
        bool needsAcl;
        const char* reason;   // nullptr: saved
        const char* after;    // owner, group and mode of the file after the save ("": as before)
        bool folderWritable;  // the person may make files in F
    } cases[] = {
        {"ACL-shared folder: nobody saves a file its ACL lets it write", "nobody", false,
         "mkdir F && chmod 755 F && setfacl -m u:nobody:rwx F && echo old > F/p.vq5 && chmod 644 F/p.vq5 && "
         "setfacl -m u:nobody:rw F/p.vq5",
         true, nullptr, "65534:65534 664", true},
        {"ACL-shared folder: nobody makes a new file", "nobody", false,
         "mkdir F && chmod 755 F && setfacl -m u:nobody:rwx F", true, nullptr, "65534:65534 644", true},
        {"group-shared folder: nobody, in the group, saves daemon's file", "nobody", true,
         "mkdir F && chown root:daemon F && chmod 775 F && echo old > F/p.vq5 && chown daemon:daemon F/p.vq5 && "
         "chmod 664 F/p.vq5",
         false, nullptr, "65534:1 664", true},
        {"group-shared folder: nobody, not in the group, may not write", "nobody", false,
         "mkdir F && chown root:daemon F && chmod 775 F && echo old > F/p.vq5 && chown daemon:daemon F/p.vq5 && "
         "chmod 664 F/p.vq5",
         false, "没有在这个文件夹里写文件的权限", "", false},
        {"the file's ACL denies nobody what others may", "nobody", false,
         "mkdir F && chmod 777 F && echo old > F/p.vq5 && chmod 666 F/p.vq5 && setfacl -m u:nobody:r F/p.vq5", true,
         kReadOnlyFileReason, "", true},
        {"the folder's ACL denies nobody what others may", "nobody", false,
         "mkdir F && chmod 777 F && setfacl -m u:nobody:rx F && echo old > F/p.vq5 && chmod 666 F/p.vq5", true,
         "没有在这个文件夹里写文件的权限", "", false},
        {"root saves a rw-r--r-- file of uid 1000", "root", false,
         "mkdir F && echo old > F/p.vq5 && chown 1000:1000 F/p.vq5 && chmod 644 F/p.vq5", false, nullptr,
         "1000:1000 644", true},
        {"root saves into a folder of uid 1000 (unpacked from an archive)", "root", false,
         "mkdir F && chmod 755 F && echo old > F/p.vq5 && chown -R 1000:1000 F && chmod 644 F/p.vq5", false,
         nullptr, "1000:1000 644", true},
        {"root keeps a file without any write bit", "root", false,
         "mkdir F && echo old > F/p.vq5 && chown 1000:1000 F/p.vq5 && chmod 444 F/p.vq5", false,
         kReadOnlyFileReason, "", true},
        {"root keeps a folder without any write bit", "root", false,
         "mkdir F && echo old > F/p.vq5 && chmod 555 F", false, "没有在这个文件夹里写文件的权限", "", false},
        {"sticky folder: nobody may not replace daemon's rw-rw-rw- file", "nobody", false, sticky, false,
         stickyDaemon.c_str(), "", true},
        {"sticky folder: daemon saves its own file", "daemon", false, sticky, false, nullptr, "1:1 666", true},
        {"sticky folder of nobody's: nobody replaces daemon's file", "nobody", false,
         "mkdir F && chown nobody F && chmod 1777 F && echo old > F/p.vq5 && chown daemon:daemon F/p.vq5 && "
         "chmod 666 F/p.vq5",
         false, nullptr, "65534:65534 666", true},
        {"sticky folder: root replaces daemon's file", "root", false, sticky, false, nullptr, "1:1 666", true},
        {"sticky folder: nobody makes a new file", "nobody", false, "mkdir F && chmod 1777 F", false, nullptr,
         "65534:65534 644", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SharedFolder shared(c.needsAcl);
        if (!shared.skip.empty()) {
            std::printf("[  SKIPPED ] %s: %s\n", c.what, shared.skip.c_str());
            continue;
        }
        const std::string setUp = c.setUp;
        ASSERT_TRUE(shared.Run(setUp)) << setUp;
        const std::string file = shared.dir.File("F/p.vq5");
        const std::string before = OwnerAndMode(file);
        const std::string aclBefore = c.needsAcl ? AclOf(file) : std::string();

        std::optional<Outcome> out;
        if (std::string(c.who) == "root") {
            out = Outcome{SaveRefusalReason(file), "", "", false, PersonMayWrite(shared.dir.File("F"))};
            std::string error;
            out->saved = SafeSave(file, std::string("new"), &error);
            out->error = SaveErrorReason(error);
        } else {
            std::optional<Person> who = Person::Named(c.who, c.inGroup ? std::vector<gid_t>{1} : std::vector<gid_t>{});
            ASSERT_TRUE(who);
            out = SaveAs(*who, file, "new");
        }
        ASSERT_TRUE(out) << "the child did not answer";
        EXPECT_EQ(out->folderWritable, c.folderWritable);
        EXPECT_EQ(out->refusal, c.reason ? c.reason : "");
        EXPECT_EQ(out->saved, c.reason == nullptr) << out->error;
        const std::string after = c.after;
        if (c.reason) {
            EXPECT_EQ(out->error, c.reason);
            EXPECT_EQ(shared.dir.Read("F/p.vq5"), before == "missing" ? "" : "old\n");
            EXPECT_EQ(OwnerAndMode(file), before);
        } else {
            EXPECT_EQ(shared.dir.Read("F/p.vq5"), "new");
            EXPECT_EQ(OwnerAndMode(file), after);
            if (before != "missing") {
                EXPECT_EQ(c.needsAcl ? AclOf(file) : std::string(), aclBefore);
            }
            EXPECT_EQ(out->notices, "");
        }
        EXPECT_EQ(TempFolder::ListingOf(shared.dir.File("F")), before == "missing" && c.reason ? "" : "p.vq5");
        shared.Run("chmod -R u+w F");
    }
}

// An immutable or append-only file is refused with its own reason, for root
// too, and stays as it was.
TEST(SaveRights, AFileTheSystemKeepsFromChangeHasItsOwnReason)
{
    for (const char* flag : {"+i", "+a"}) {
        SCOPED_TRACE(flag);
        TempFolder dir;
        dir.Write("p.vq5", "old");
        const std::string file = dir.File("p.vq5");
        if (!Shell("chattr " + std::string(flag) + " " + Quoted(file) + " 2>/dev/null"))
            GTEST_SKIP() << "chattr " << flag << " is not permitted here";
        std::string error;
        EXPECT_EQ(SaveRefusalReason(file), kUnchangeableFileReason);
        EXPECT_FALSE(SafeSave(file, std::string("new"), &error));
        EXPECT_EQ(error, file + "：" + kUnchangeableFileReason);
        SafeSaveSet set;
        EXPECT_FALSE(set.Stage(file, "new", &error));
        Shell("chattr " + std::string(flag == std::string("+i") ? "-i " : "-a ") + Quoted(file));
        EXPECT_EQ(dir.Read("p.vq5"), "old");
        EXPECT_EQ(dir.Listing(), "p.vq5");
        EXPECT_TRUE(SafeSave(file, std::string("new"), &error)) << error;

        // A folder so kept: no file in it may be made or replaced.
        if (!Shell("chattr " + std::string(flag) + " " + Quoted(dir.Path()) + " 2>/dev/null"))
            GTEST_SKIP() << "chattr " << flag << " is not permitted on a folder here";
        const std::string made = dir.File("made.vq5");
        EXPECT_EQ(SaveRefusalReason(file), kUnchangeableFolderReason);
        EXPECT_EQ(SaveRefusalReason(made), kUnchangeableFolderReason);
        EXPECT_FALSE(SafeSave(made, std::string("new"), &error));
        EXPECT_EQ(error, made + "：" + kUnchangeableFolderReason);
        Shell("chattr " + std::string(flag == std::string("+i") ? "-i " : "-a ") + Quoted(dir.Path()));
        EXPECT_EQ(dir.Listing(), "p.vq5");
        EXPECT_EQ(dir.Read("p.vq5"), "new");
    }
}

// The office's sequence: a project of daemon's in a folder its group shares;
// nobody, in the group, saves it, then daemon, its author, saves it again.
// The file stays the group's with its mode. Who owns it then is whoever
// saved last (only root gives files away), and the one who saves hears of
// that exactly when the former owner's rights change: when the accounts do
// not make the former owner a member of the file's group.
TEST(SaveRights, AGroupSharedProjectStaysTheGroupsWhoeverSavesIt)
{
    SharedFolder shared(false);
    if (!shared.skip.empty()) GTEST_SKIP() << shared.skip;
    const struct {
        const char* what;
        gid_t group;
        const char* nobodyHears;  // what nobody's save says (nullptr: nothing)
        const char* daemonHears;
    } groups[] = {
        {"daemon's own group", 1, nullptr, "文件的所有者由nobody变为daemon，nobody不能再写这个文件"},
        {"staff, of which daemon is no member", StaffGroup(), "文件的所有者由daemon变为nobody，daemon不能再写这个文件",
         "文件的所有者由nobody变为daemon，nobody不能再写这个文件"},
    };
    for (const auto& g : groups) {
        SCOPED_TRACE(g.what);
        const std::string gid = std::to_string(g.group);
        ASSERT_TRUE(shared.Run("rm -rf F && mkdir F && chown root:" + gid + " F && chmod 775 F && echo old > F/p.vq5 && "
                               "chown daemon:" + gid + " F/p.vq5 && chmod 664 F/p.vq5"));
        const std::string file = shared.dir.File("F/p.vq5");
        const std::optional<Person> nobody = Person::Named("nobody", {g.group});
        const std::optional<Person> daemon = Person::Named("daemon", {g.group});
        ASSERT_TRUE(nobody && daemon);

        std::optional<Outcome> out = SaveAs(*nobody, file, "by nobody");
        ASSERT_TRUE(out);
        ASSERT_TRUE(out->saved) << out->error;
        EXPECT_EQ(OwnerAndMode(file), "65534:" + gid + " 664");
        EXPECT_EQ(out->notices, g.nobodyHears ? file + "已保存，但" + g.nobodyHears + "。\n" : std::string());
        // What nobody hears is what the system gives daemon when it logs in
        // (the groups of its account).
        const std::optional<Person> daemonLoggedIn = Person::Named("daemon");
        ASSERT_TRUE(daemonLoggedIn);
        const std::optional<std::string> daemonMayWrite = AsPerson(*daemonLoggedIn, [&file] {
            return std::string(::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) == 0 ? "1" : "0");
        });
        ASSERT_TRUE(daemonMayWrite);
        EXPECT_EQ(*daemonMayWrite == "1", g.nobodyHears == nullptr);

        out = SaveAs(*daemon, file, "by daemon");
        ASSERT_TRUE(out);
        EXPECT_EQ(out->refusal, "");
        ASSERT_TRUE(out->saved) << out->error;
        EXPECT_EQ(shared.dir.Read("F/p.vq5"), "by daemon");
        EXPECT_EQ(OwnerAndMode(file), "1:" + gid + " 664");
        EXPECT_EQ(out->notices, file + "已保存，但" + g.daemonHears + "。\n");
        EXPECT_EQ(TempFolder::ListingOf(shared.dir.File("F")), "p.vq5");
    }
}

// A file with an ACL saved by its owner keeps the ACL, its group bits (the
// ACL's mask) and its extended attributes; a new file takes the folder's
// default ACL, so the people it names may save it in turn. Root's save of
// such a file keeps them too, and the owner.
TEST(SaveRights, AFileKeepsItsAclAndExtendedAttributes)
{
    SharedFolder shared(true);
    if (!shared.skip.empty()) GTEST_SKIP() << shared.skip;
    ASSERT_TRUE(shared.Run("mkdir F && chown nobody F && echo old > F/p.vq5 && chown nobody:nogroup F/p.vq5 && "
                           "chmod 640 F/p.vq5 && setfacl -m u:daemon:rw F/p.vq5"));
    const std::string file = shared.dir.File("F/p.vq5");
    const bool attributes = ::setxattr(file.c_str(), "user.kv.note", "kept", 4, 0) == 0;
    const std::string acl = AclOf(file);
    ASSERT_NE(acl.find("user:1:rw-"), std::string::npos) << acl;
    ASSERT_NE(acl.find("mask::rw-"), std::string::npos) << acl;
    const std::string before = OwnerAndMode(file);
    ASSERT_EQ(before, "65534:65534 660");

    const std::optional<Person> nobody = Person::Named("nobody");
    ASSERT_TRUE(nobody);
    for (const char* who : {"nobody", "root"}) {
        SCOPED_TRACE(who);
        std::optional<Outcome> out;
        if (std::string(who) == "root") {
            std::string error;
            out = Outcome{};
            out->saved = SafeSave(file, std::string(who), &error);
            out->error = error;
        } else {
            out = SaveAs(*nobody, file, who);
        }
        ASSERT_TRUE(out);
        ASSERT_TRUE(out->saved) << out->error;
        EXPECT_EQ(shared.dir.Read("F/p.vq5"), who);
        EXPECT_EQ(AclOf(file), acl);
        EXPECT_EQ(OwnerAndMode(file), before);
        EXPECT_EQ(out->notices, "");
        if (attributes) {
            char value[16] = {};
            EXPECT_EQ(::getxattr(file.c_str(), "user.kv.note", value, sizeof value), 4);
            EXPECT_STREQ(value, "kept");
        }
    }

    // The folder's default ACL names daemon: root's new file lets daemon save it.
    ASSERT_TRUE(shared.Run("setfacl -m u:daemon:rwx,d:u:daemon:rwx F"));
    const std::string made = shared.dir.File("F/新.vq5");
    std::string error;
    ASSERT_TRUE(SafeSave(made, std::string("made by root"), &error)) << error;
    EXPECT_NE(AclOf(made).find("user:1:rwx"), std::string::npos) << AclOf(made);
    EXPECT_NE(AclOf(made).find("mask::rw-"), std::string::npos) << AclOf(made);
    const std::optional<Person> daemon = Person::Named("daemon");
    ASSERT_TRUE(daemon);
    const std::optional<Outcome> out = SaveAs(*daemon, made, "by daemon");
    ASSERT_TRUE(out);
    EXPECT_TRUE(out->saved) << out->error;
    EXPECT_EQ(shared.dir.Read("F/新.vq5"), "by daemon");
}

// Every way the program writes a file keeps who owns it and who may do what
// with it: a save of one file, files saved together, the ini writer, and a
// writer that fills the save's temporary file by its name (the workbook, a
// print to a file); saved by the file's owner and by root.
TEST(SaveRights, EveryWriterKeepsWhoOwnsTheFile)
{
    SharedFolder shared(true);
    if (!shared.skip.empty()) GTEST_SKIP() << shared.skip;
    const std::string bytes = "[a]\r\nk=new\r\n";
    using Writer = bool (*)(const std::string& path, const std::string& other, const std::string& bytes);
    const struct {
        const char* what;
        Writer write;
    } writers[] = {
        {"a save", [](const std::string& p, const std::string&, const std::string& b) { return SafeSave(p, b); }},
        {"files saved together",
         [](const std::string& p, const std::string& o, const std::string& b) {
             SafeSaveSet set;
             return set.Stage(p, b) && set.Stage(o, b) && set.Commit();
         }},
        {"the ini writer",
         [](const std::string& p, const std::string&, const std::string&) {
             return WritePrivateProfileString("a", "k", "new", p);
         }},
        {"a writer by name",
         [](const std::string& p, const std::string&, const std::string& b) {
             SafeSaveFile save;
             if (!save.Open(p)) return false;
             std::ofstream(save.TempPath(), std::ios::binary | std::ios::trunc) << b;
             return save.Commit();
         }},
    };
    const std::optional<Person> nobody = Person::Named("nobody");
    ASSERT_TRUE(nobody);
    for (const auto& w : writers)
        for (const char* who : {"nobody", "root"}) {
            SCOPED_TRACE(std::string(w.what) + ", saved by " + who);
            ASSERT_TRUE(shared.Run("rm -rf F && mkdir F && chown nobody F && for f in p q; do "
                                   "printf '[a]\\r\\nk=old\\r\\n' > F/$f.ini && chown nobody:nogroup F/$f.ini && "
                                   "chmod 640 F/$f.ini && setfacl -m u:daemon:rw F/$f.ini; done"));
            const std::string file = shared.dir.File("F/p.ini");
            const std::string other = shared.dir.File("F/q.ini");
            const bool attributes = ::setxattr(file.c_str(), "user.kv.note", "kept", 4, 0) == 0;
            const std::string acl = AclOf(file);
            ASSERT_NE(acl.find("user:1:rw-"), std::string::npos) << acl;
            const std::string before = OwnerAndMode(file);
            ASSERT_EQ(before, "65534:65534 660");  // the group bits are the ACL's mask

            std::string answer;
            if (std::string(who) == "root") {
                std::string notices;
                SetSaveNoticeHandler([&notices](const std::string& n) { notices += n; });
                answer = (w.write(file, other, bytes) ? "1" : "0") + notices;
                SetSaveNoticeHandler(nullptr);
            } else {
                const std::optional<std::string> seen = AsPerson(*nobody, [&] {
                    std::string notices;
                    SetSaveNoticeHandler([&notices](const std::string& n) { notices += n; });
                    return (w.write(file, other, bytes) ? "1" : "0") + notices;
                });
                ASSERT_TRUE(seen) << "the child did not answer";
                answer = *seen;
            }
            EXPECT_EQ(answer, "1");  // saved, nothing to tell
            EXPECT_EQ(GetPrivateProfileString("a", "k", "", file), "new");
            for (const std::string& f : {file, other}) {
                EXPECT_EQ(OwnerAndMode(f), before) << f;
                EXPECT_EQ(AclOf(f), acl) << f;
            }
            if (attributes) {
                char value[16] = {};
                EXPECT_EQ(::getxattr(file.c_str(), "user.kv.note", value, sizeof value), 4);
                EXPECT_STREQ(value, "kept");
            }
            EXPECT_EQ(TempFolder::ListingOf(shared.dir.File("F")), "p.ini q.ini");
        }
}
