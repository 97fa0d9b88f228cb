// A project save that cannot be made says why, and leaves the old file, the
// project's path and name as they were.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include <sys/stat.h>

#include "doc_world.h"
#include "platform/safekeeping/safe_save.h"

namespace {

// Returns the permission bits, including setuid, setgid and sticky, without the file type bits, or
// 0 when stat fails, so a vanished file reads as mode 0.
mode_t ModeOf(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Fault hook that answers ENOSPC for the step named "write" and 0 for every other step, so the
// save fails only once it starts writing.
int DiskFull(const std::string&, const char* step) { return std::string(step) == "write" ? ENOSPC : 0; }

TEST(ProjectSave, AFailedSaveSaysWhyAndKeepsTheOldFile)
{
    enum Fault { ReadOnlyFile, FolderWithoutWriteBits, DiskFullWhileWriting, NameTooLong };
    const struct {
        Fault fault;
        const char* reason;
    } cases[] = {
        {ReadOnlyFile, "文件是只读的"},
        {FolderWithoutWriteBits, "没有在这个文件夹里写文件的权限"},
        {DiskFullWhileWriting, "磁盘空间不够"},
        {NameTooLong, "文件名太长"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        // A fresh world per case, so a fault left by one case cannot leak into the next.
        DocWorld world;
        auto doc = world.MakeDoc();
        const std::string folder = world.File("工程");
        std::filesystem::create_directory(folder);
        const std::string old = folder + "/住宅楼.vq5";
        world.prompts.savePaths = {old};
        // The first save goes to the prompted path, giving a real old file whose bytes are
        // recorded next.
        ASSERT_TRUE(doc->OnNewDocument());
        const std::string oldBytes = world.root.Read("工程/住宅楼.vq5");
        // Changing a field marks the document modified, and a failed save must leave it modified.
        doc->m_strOwnerUnit = "改过";

        std::string target = old;
        switch (c.fault) {
        case ReadOnlyFile: ::chmod(old.c_str(), 0444); break;
        case FolderWithoutWriteBits: ::chmod(folder.c_str(), 0555); break;
        case DiskFullWhileWriting: SetSaveFaultHookForTesting(&DiskFull); break;
        case NameTooLong:
            target = folder + "/";
            // Each of these characters is three UTF-8 bytes, so 90 of them make 270, and the whole
            // name comes to 274 bytes.
            for (int i = 0; i < 90; ++i) target += "楼";  // 270 bytes and ".vq5"
            target += ".vq5";
            break;
        }
        // The mode is read after the fault is set up, so in the read-only case the later check
        // proves the save left 0444 alone.
        const mode_t mode = ModeOf(old);
        world.prompts.savePaths = {target};
        world.prompts.messages.clear();
        EXPECT_FALSE(doc->OnSaveDocument());
        // The hook is cleared and the folder made writable before any check, so later cases and
        // the world's cleanup are not left under the fault.
        SetSaveFaultHookForTesting(nullptr);
        ::chmod(folder.c_str(), 0755);

        EXPECT_EQ(world.prompts.messages,
                  std::vector<std::string>{"不能保存工程文件" + target + "!\n原因：" + c.reason + "。"});
        EXPECT_EQ(world.root.Read("工程/住宅楼.vq5"), oldBytes);
        EXPECT_EQ(ModeOf(old), mode);
        // Only the old file is listed, so a failed save leaves no temporary or partial file in the
        // folder.
        EXPECT_EQ(TempFolder::ListingOf(folder), "住宅楼.vq5");
        EXPECT_EQ(doc->GetPathName(), old);
        EXPECT_EQ(doc->m_strProjectName, "住宅楼");
        EXPECT_TRUE(doc->IsModified());
    }
}

}  // namespace
