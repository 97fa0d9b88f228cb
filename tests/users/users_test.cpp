/*
 * Checks how the users file is saved and loaded and how users are edited. One set of tests pins
 * the exact bytes of a saved CYHO list and how loads sort missing, empty, damaged and unreadable
 * files into states. Others cover failed saves, saving through a symbolic link and the numbering
 * of damaged copies. The rest cover login lookup, password parsing, option lists and
 * UserEditSession. In the session tests, Add, Delete and RowAt change only the session's rows,
 * Validate reports one problem with its row, and only Commit writes back into the list.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "model/users.h"
#include "../platform/another_person.h"

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

// The folder name joins gtest's random seed with the test name; the destructor removes the whole
// folder.
class TempDir {
public:
    TempDir()
    {
        path_ = fs::temp_directory_path() /
                ("kv_users_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                 "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~TempDir() { fs::remove_all(path_); }
    // Only joins the name; nothing is created.
    std::string File(const std::string& name) const { return (path_ / name).string(); }
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

// Unlike the library fixture, this does not create parent folders.
void WriteBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

Bytes ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A default CYHO comes with filled option lists, so clearing all of them keeps the expected bytes
// to one short empty entry per list.
std::unique_ptr<CYHO> BareUser(const std::string& code, const std::string& name, int password)
{
    auto u = std::make_unique<CYHO>();
    u->m_strCode = code;
    u->m_strName = name;
    u->m_nPassword = password;
    for (auto& list : u->m_aOptionLists) list.clear();
    return u;
}

// Each value is cast to one byte; the values passed here are all in 0 to 255.
void Append(Bytes& b, std::initializer_list<int> v)
{
    for (int x : v) b.push_back(static_cast<std::uint8_t>(x));
}

}  // namespace

TEST(UsersFile, BytesAreOneTaggedListOfCyho)
{
    OwningList<CYHO> users;
    users.push_back(BareUser("001", "管理员", 258));
    users.push_back(BareUser("2", "A", -1));
    users[1]->m_nAutoSaveInterval = 7;
    // Gives one list a single entry, so the expected bytes include one non-empty list next to the
    // empty ones.
    users[1]->m_aOptionLists[2] = {"ab"};

    Bytes want;
    Append(want, {0x02, 0x00});                                      // count
    Append(want, {0xFF, 0xFF, 0x01, 0x00, 0x04, 0x00, 'C', 'Y', 'H', 'O'});  // new class
    Append(want, {10, 0, 0, 0, 0, 0, 0, 0});                         // version, kind
    Append(want, {3, '0', '0', '1'});                                // code
    Append(want, {6, 0xB9, 0xDC, 0xC0, 0xED, 0xD4, 0xB1});           // 管理员 in GBK
    Append(want, {0x02, 0x01, 0, 0, 5, 0, 0, 0});                    // password, interval
    for (int i = 0; i < 23; ++i) Append(want, {0, 0});               // empty option lists
    Append(want, {0x01, 0x80});                                      // class seen before
    Append(want, {10, 0, 0, 0, 0, 0, 0, 0, 1, '2', 1, 'A'});
    Append(want, {0xFF, 0xFF, 0xFF, 0xFF, 7, 0, 0, 0});
    Append(want, {0, 0, 0, 0, 1, 0, 2, 'a', 'b'});                   // lists 0, 1, 2
    for (int i = 3; i < 23; ++i) Append(want, {0, 0});

    // Compares both the bytes built in memory and the bytes on disk, so SaveUserList must write
    // exactly what UserListBytes returns.
    EXPECT_EQ(UserListBytes(users), want);

    TempDir dir;
    std::string error;
    ASSERT_TRUE(SaveUserList(dir.File(kUsersFileName), users, &error)) << error;
    EXPECT_EQ(ReadBytes(dir.File(kUsersFileName)), want);
}

TEST(UsersFile, NewUserDefaultsSurviveSaveAndLoad)
{
    OwningList<CYHO> users;
    users.push_back(MakeAdministrator(4711));
    // A default CYHO must keep its defaults through a save and load: the name, an interval of 5,
    // and the default option lists, including 27 entries in list 11.
    users.push_back(std::make_unique<CYHO>());
    users[1]->m_aOptionLists[3].push_back("某建设单位");

    TempDir dir;
    const std::string path = dir.File(kUsersFileName);
    ASSERT_TRUE(SaveUserList(path, users, nullptr));
    OwningList<CYHO> read;
    const UsersLoadResult r = LoadUserList(path, read);
    ASSERT_EQ(r.state, UsersFileState::Loaded) << r.error;
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0]->m_strCode, "001");
    EXPECT_EQ(read[0]->m_strName, "管理员");
    EXPECT_EQ(read[0]->m_nPassword, 4711);
    EXPECT_EQ(read[1]->m_strName, "用户名");
    EXPECT_EQ(read[1]->m_nAutoSaveInterval, 5);
    for (int i = 0; i < CYHO::kOptionListCount; ++i)
        EXPECT_EQ(read[1]->m_aOptionLists[i], users[1]->m_aOptionLists[i]) << "list " << i;
    const auto& tax = read[1]->m_aOptionLists[11];
    ASSERT_EQ(tax.size(), 27u);
    EXPECT_EQ(tax.front(), "2004市区");
    EXPECT_EQ(tax[4], "2005县城乡镇");
    EXPECT_EQ(tax.back(), "2012其他地区");
    // The entry appended to list 3 is kept after the defaults.
    EXPECT_EQ(read[1]->m_aOptionLists[3].back(), "某建设单位");
}

TEST(UsersFile, MissingEmptyAndDamagedFilesAreToldApart)
{
    OwningList<CYHO> two;
    two.push_back(MakeAdministrator(1));
    two.push_back(BareUser("002", "乙", 2));
    const Bytes good = UserListBytes(two);

    struct Case {
        const char* what;
        bool write;
        Bytes bytes;
        UsersFileState state;
    };
    // Each variant changes one thing in a valid file: one trailing byte, one byte of the class
    // name, or the byte the comment below calls the schema.
    Bytes trailing = good;
    trailing.push_back(0);
    Bytes wrongClass = good;
    wrongClass[6] = 'X';  // "CXHO"
    Bytes badSchema = good;
    badSchema[4] = 2;
    // Zero bytes count as damaged, not empty; only a count of zero with nothing after it is Empty.
    // A count of 3 with no records is damaged.
    const std::vector<Case> cases = {
        {"missing", false, {}, UsersFileState::Missing},
        {"zero bytes", true, {}, UsersFileState::Damaged},
        {"zero count", true, {0, 0}, UsersFileState::Empty},
        {"count without users", true, {3, 0}, UsersFileState::Damaged},
        {"bytes after the list", true, trailing, UsersFileState::Damaged},
        {"another class", true, wrongClass, UsersFileState::Damaged},
        {"another schema", true, badSchema, UsersFileState::Damaged},
        {"whole file", true, good, UsersFileState::Loaded},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string path = dir.File(kUsersFileName);
        if (c.write) WriteBytes(path, c.bytes);
        OwningList<CYHO> users;
        users.push_back(MakeAdministrator(9));  // replaced or emptied by every load
        const UsersLoadResult r = LoadUserList(path, users);
        EXPECT_EQ(r.state, c.state) << c.what;
        // The list holds the two loaded users only when the load succeeds; every other state
        // leaves it empty.
        EXPECT_EQ(users.size(), c.state == UsersFileState::Loaded ? 2u : 0u) << c.what;
    }
}

// A users file that is there but cannot be read is not called damaged: it
// may be whole, only not the person's to read (another user's 0600 file), or
// no file at all.
TEST(UsersFile, AFileThatCannotBeReadIsNotDamaged)
{
    OwningList<CYHO> one;
    one.push_back(MakeAdministrator(1));
    TempDir dir;
    const std::string path = dir.File(kUsersFileName);

    // A folder at the file's path is reported as unreadable, with its own message, rather than as
    // damaged.
    fs::create_directory(path);
    OwningList<CYHO> users;
    UsersLoadResult r = LoadUserList(path, users);
    EXPECT_EQ(r.state, UsersFileState::Unreadable);
    EXPECT_EQ(r.error, "它不是一个文件");
    fs::remove(path);

    // The rest needs root, because it runs the load as another account.
    if (!CanActAsOthers()) GTEST_SKIP() << "only root can act as another person";
    ASSERT_TRUE(SaveUserList(path, one, nullptr));
    // The file is readable only by its owner (root), while the folder lets others list and enter
    // it. The other account therefore reaches the file but cannot open it.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    fs::permissions(dir.Path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    const std::optional<Person> nobody = Person::Named("nobody");
    ASSERT_TRUE(nobody);
    // The lambda returns the state number and error as one string, so the result comes back from
    // the other account's run. An empty optional means the switch did not happen.
    const std::optional<std::string> seen = AsPerson(*nobody, [&path] {
        OwningList<CYHO> read;
        const UsersLoadResult result = LoadUserList(path, read);
        return std::to_string(static_cast<int>(result.state)) + " " + result.error;
    });
    ASSERT_TRUE(seen);
    EXPECT_EQ(*seen, std::to_string(static_cast<int>(UsersFileState::Unreadable)) + " 没有读它的权限");
    // Root reads it as it is.
    EXPECT_EQ(LoadUserList(path, users).state, UsersFileState::Loaded);
}

TEST(UsersFile, EveryTruncationIsDamageAndKeepsNothing)
{
    OwningList<CYHO> users;
    users.push_back(MakeAdministrator(1));
    users.push_back(std::make_unique<CYHO>());
    const Bytes good = UserListBytes(users);
    TempDir dir;
    const std::string path = dir.File(kUsersFileName);
    // Every prefix from 1 byte up to one short of the whole file must load as damaged with nothing
    // kept. The empty prefix is the zero-bytes case above.
    for (std::size_t n = 1; n < good.size(); ++n) {
        WriteBytes(path, Bytes(good.begin(), good.begin() + std::ptrdiff_t(n)));
        OwningList<CYHO> read;
        const UsersLoadResult r = LoadUserList(path, read);
        ASSERT_EQ(r.state, UsersFileState::Damaged) << "cut at " << n;
        ASSERT_TRUE(read.empty()) << "cut at " << n;
    }
}

TEST(UsersFile, FailedSaveReportsAndLeavesTheOldFile)
{
    TempDir dir;
    OwningList<CYHO> users;
    users.push_back(MakeAdministrator(1));
    std::string error;
    EXPECT_FALSE(SaveUserList(dir.File("no such folder/WNYHO.YHO"), users, &error));
    EXPECT_FALSE(error.empty());

    const std::string path = dir.File(kUsersFileName);
    WriteBytes(path, {1, 2, 3});
    // The old file is still writable by its owner; only the folder refuses changes. A save that
    // fails here therefore needs more than writing over the file in place.
    fs::permissions(dir.Path(), fs::perms::owner_read | fs::perms::owner_exec);
    const bool saved = SaveUserList(path, users, &error);
    // Permissions are restored before the checks, so TempDir can still remove the folder even if
    // an expectation fails.
    fs::permissions(dir.Path(), fs::perms::owner_all);
    if (::geteuid() != 0) {  // root writes anywhere
        EXPECT_FALSE(saved);
        EXPECT_EQ(ReadBytes(path), (Bytes{1, 2, 3}));
    }
}

// WNYHO.YHO through a symbolic link: the file the link names is written and
// the link stays.
TEST(UsersFile, SaveWritesTheFileALinkNames)
{
    TempDir dir;
    fs::create_directory(dir.File("shared"));
    WriteBytes(dir.File("shared/WNYHO.YHO"), {1, 2, 3});
    fs::create_symlink(dir.File("shared/WNYHO.YHO"), dir.File(kUsersFileName));
    OwningList<CYHO> users;
    users.push_back(MakeAdministrator(1));
    std::string error;
    ASSERT_TRUE(SaveUserList(dir.File(kUsersFileName), users, &error)) << error;
    // The link is still a link, and its target now holds the newly saved bytes.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir.File(kUsersFileName))));
    EXPECT_EQ(ReadBytes(dir.File("shared/WNYHO.YHO")), UserListBytes(users));
    OwningList<CYHO> read;
    EXPECT_EQ(LoadUserList(dir.File(kUsersFileName), read).state, UsersFileState::Loaded);
    EXPECT_EQ(read.size(), 1u);
}

TEST(UsersFile, DamagedFileIsCopiedBesideItself)
{
    TempDir dir;
    const std::string path = dir.File(kUsersFileName);
    WriteBytes(path, {7, 7, 7});
    std::string error;
    // The first copy is named path.damaged. Because that name is taken on the second call, the
    // next copy gets .damaged.1, and each copy holds the bytes the file had at that moment.
    const auto first = KeepDamagedCopy(path, &error);
    WriteBytes(path, {8});
    const auto second = KeepDamagedCopy(path, &error);
    ASSERT_TRUE(first && second) << error;
    EXPECT_EQ(*first, path + ".damaged");
    EXPECT_EQ(*second, path + ".damaged.1");
    EXPECT_EQ(ReadBytes(*first), (Bytes{7, 7, 7}));
    EXPECT_EQ(ReadBytes(*second), (Bytes{8}));
}

TEST(Login, LastUserOfTheNameIsChecked)
{
    OwningList<CYHO> users;
    users.push_back(MakeAdministrator(100));
    users.push_back(BareUser("002", "张三", 200));
    users.push_back(BareUser("003", "张三", 300));
    users.push_back(BareUser("004", "Li", 400));

    struct Case {
        std::string name;
        int password;
        std::size_t user;
        std::string shownName;
        bool accepted;
    };
    // Only the last user with a given name is checked. Names must match exactly, including case.
    // When no name matches, the first user is checked and that user's name is shown.
    const std::vector<Case> cases = {
        {"张三", 300, 2, "张三", true},
        {"张三", 200, 2, "张三", false},  // the earlier namesake is never checked
        {"管理员", 100, 0, "管理员", true},
        {"li", 400, 0, "管理员", false},   // names match case and all
        {"nobody", 100, 0, "管理员", true},  // no match: the first user
        {"", 100, 0, "管理员", true},
    };
    for (const Case& c : cases) {
        const LoginCheck check = CheckLogin(users, c.name, c.password);
        EXPECT_EQ(check.user, users[c.user].get()) << c.name;
        EXPECT_EQ(check.name, c.shownName) << c.name;
        EXPECT_EQ(check.accepted, c.accepted) << c.name << " " << c.password;
    }
    // With no users, no one is found and no login is accepted.
    OwningList<CYHO> none;
    EXPECT_EQ(FindLoginUser(none, "x"), nullptr);
    EXPECT_FALSE(CheckLogin(none, "x", 0).accepted);
}

TEST(Login, PasswordFieldTakesWholeNumbersOnly)
{
    struct Case {
        const char* text;
        std::optional<std::int32_t> value;
    };
    // The text may have surrounding spaces and one sign, and the value must fit in int32:
    // 2147483647 is accepted, 2147483648 is refused. Fractions, trailing letters and full-width
    // digits are refused.
    const std::vector<Case> cases = {
        {"0", 0},          {"123456", 123456},     {" 42 ", 42},
        {"-7", -7},        {"+7", 7},              {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<std::int32_t>::min()},
        {"2147483648", std::nullopt},              {"99999999999999999999", std::nullopt},
        {"", std::nullopt}, {"  ", std::nullopt},  {"-", std::nullopt},
        {"12a", std::nullopt}, {"1.5", std::nullopt}, {"１２", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseWholeNumber(c.text), c.value) << c.text;
}

TEST(UserOptions, OnlyGrowingListsTakeNewValues)
{
    CYHO user;
    // Lists 3 and 11 accept new values, but not empty or repeated ones. Lists 0, 8 and 12 are
    // fixed, index 23 is refused, and list 0 still equals its default.
    EXPECT_TRUE(user.AddOption(3, "岚澈建设"));
    EXPECT_FALSE(user.AddOption(3, "岚澈建设"));  // already there
    EXPECT_FALSE(user.AddOption(3, ""));
    EXPECT_TRUE(user.AddOption(11, "2013市区"));
    for (int fixed : {0, 8, 12}) EXPECT_FALSE(user.AddOption(fixed, "新值")) << fixed;
    EXPECT_FALSE(user.AddOption(23, "x"));
    EXPECT_EQ(user.m_aOptionLists[3], (std::vector<std::string>{"岚澈建设"}));
    EXPECT_EQ(user.m_aOptionLists[0], CYHO::DefaultOptionList(0));
}

TEST(UserManagement, AddAndDeleteFollowTheFocusRow)
{
    OwningList<CYHO> users;
    users.push_back(MakeAdministrator(1));
    users.push_back(BareUser("002", "乙", 2));
    users.push_back(BareUser("003", "丙", 3));
    UserEditSession s(users);

    // Add inserts after the focus row and returns the new row's index; with no focus, or a focus
    // past the end, it appends. With 4 rows, Add(nullopt) gives 4; with 5 rows, Add(99) gives 5.
    EXPECT_EQ(s.Add(1), 2u);  // after the second user: third in the list
    EXPECT_EQ(s.Rows()[2].original, nullptr);
    EXPECT_EQ(s.Rows()[2].name, "用户名");
    EXPECT_EQ(s.Rows()[2].intervalText, "5");
    EXPECT_EQ(s.Add(std::nullopt), 4u);  // no focus: appended
    EXPECT_EQ(s.Add(99), 5u);

    // With 6 rows (0 to 5), Delete refuses the first row, no focus and row 6.
    EXPECT_FALSE(s.Delete(0));  // the administrator stays
    EXPECT_FALSE(s.Delete(std::nullopt));
    EXPECT_FALSE(s.Delete(6));
    EXPECT_TRUE(s.Delete(5));
    EXPECT_EQ(s.Rows().size(), 5u);
}

TEST(UserManagement, TypedCodesAndNamesTheUsersFileCannotKeepAreRefused)
{
    OwningList<CYHO> users;
    users.push_back(MakeAdministrator(1));
    users.push_back(BareUser("002", "乙\uEF81", 2));  // a byte the file held that decodes to nothing
    UserEditSession s(users);
    EXPECT_EQ(s.Validate().problem, UserEditSession::Problem::None);  // kept as the file gave it

    struct Case {
        std::size_t row;
        bool name;
        const char* typed;
        const char* named;
    } cases[] = {
        {0, true, "管理员\U00020000", "U+20000"},
        {1, true, "乙\uEF81丁", "U+EF81"},
        {1, false, "0\u00B2", "U+00B2"},  // a code's signs are never written otherwise
        {0, false, "\U0001F600", "U+1F600"},
    };
    for (const Case& c : cases) {
        // A fresh session per case changes one cell only. Row 1's name already holds U+EF81 and
        // passes as loaded, but typing text with that character is refused. The message names the
        // character as U+ followed by its hex code.
        UserEditSession edit(users);
        (c.name ? edit.RowAt(c.row).name : edit.RowAt(c.row).code) = c.typed;
        const UserEditSession::Check check = edit.Validate();
        EXPECT_EQ(check.problem, UserEditSession::Problem::TextNotKept) << c.typed;
        EXPECT_EQ(check.row, c.row) << c.typed;
        EXPECT_EQ(check.inName, c.name) << c.typed;
        EXPECT_NE(check.message.find(c.named), std::string::npos) << check.message;
    }
}

TEST(UserManagement, CancelChangesNothingAndCommitKeepsIdentities)
{
    OwningList<CYHO> users;
    users.push_back(MakeAdministrator(1));
    users.push_back(BareUser("002", "乙", 2));
    users.push_back(BareUser("003", "丙", 3));
    CYHO* admin = users[0].get();
    CYHO* third = users[2].get();
    const Bytes before = UserListBytes(users);
    {
        UserEditSession s(users);  // left without Commit: 取消
        s.Delete(1);
        s.Add(0);
        s.RowAt(0).name = "改名";
    }
    // A session dropped without Commit leaves the list's bytes unchanged.
    EXPECT_EQ(UserListBytes(users), before);

    UserEditSession s(users);
    ASSERT_TRUE(s.Delete(1));
    const std::size_t added = s.Add(std::nullopt);
    // The new row has no password yet, so Validate reports it with that row. Then "12x" is a bad
    // password, and " 654321" passes despite its leading space.
    EXPECT_EQ(s.Validate().problem, UserEditSession::Problem::MissingPassword);
    EXPECT_EQ(s.Validate().row, added);
    s.RowAt(added).passwordText = "12x";
    EXPECT_EQ(s.Validate().problem, UserEditSession::Problem::BadPassword);
    s.RowAt(added).passwordText = " 654321";
    s.RowAt(added).name = "丁";
    // The cases expect an interval text of "12分钟" to store 12 and an empty text to store 0.
    s.RowAt(added).intervalText = "12分钟";
    s.RowAt(0).intervalText = "";
    s.RowAt(1).passwordText = "33";  // 丙 gets a new password
    ASSERT_EQ(s.Validate().problem, UserEditSession::Problem::None);
    s.Commit(users);

    ASSERT_EQ(users.size(), 3u);
    // Commit keeps the original objects of surviving users: the administrator stays first, 丙 moves
    // up to index 1 after 乙 is deleted, and the new user is appended last.
    EXPECT_EQ(users[0].get(), admin);
    EXPECT_EQ(users[1].get(), third);
    EXPECT_EQ(users[0]->m_nPassword, 1);  // untouched cell keeps the password
    EXPECT_EQ(users[0]->m_nAutoSaveInterval, 0);
    EXPECT_EQ(users[1]->m_nPassword, 33);
    EXPECT_EQ(users[2]->m_strName, "丁");
    EXPECT_EQ(users[2]->m_nPassword, 654321);
    EXPECT_EQ(users[2]->m_nAutoSaveInterval, 12);
    // The new user gets the default option lists.
    EXPECT_EQ(users[2]->m_aOptionLists[9], CYHO::DefaultOptionList(9));
}
