// Users of the program: the user record, the users file WNYHO.YHO and the rules
// of the login and of user management, free of any window so that they can be
// checked without a display.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/record_base.h"
#include "platform/archive.h"

// A user: code, name, numeric password, auto-save interval and the option lists
// the project overview offers in its choice cells.
class CYHO : public CObject {
    KV_DECLARE_SERIAL(CYHO)
public:
    static constexpr int kOptionListCount = 23;

    // Option lists that never grow from the project overview.
    static constexpr int kListProjectClass = 0;   // 工程类别
    static constexpr int kListPricingMode = 8;    // 计价方式
    static constexpr int kListAmountFormat = 12;  // 合价精度

    CYHO();  // the defaults of a new user, option lists included

    std::int32_t m_nVersion = 10;
    std::int32_t m_nKind = 0;
    std::string m_strCode;
    std::string m_strName = "用户名";
    // No password is built into the program: whoever creates a user sets one
    // (the first start asks for the administrator's, user management for others).
    std::int32_t m_nPassword = 0;
    std::int32_t m_nAutoSaveInterval = 5;  // stored and edited only
    std::array<std::vector<std::string>, kOptionListCount> m_aOptionLists;

    void CopyFrom(const CYHO& src);

    // The entries a new user's option list `index` holds.
    static std::vector<std::string> DefaultOptionList(int index);
    // True for the lists the project overview adds new values to.
    static bool OptionListGrows(int index);
    // Appends a value entered in the overview to list `index` when that list
    // grows, the value is not empty and not yet in the list (exact comparison).
    // Returns true when it was added.
    bool AddOption(int index, const std::string& value);
};

inline constexpr const char* kUsersFileName = "WNYHO.YHO";
inline constexpr const char* kAdministratorCode = "001";
inline constexpr const char* kAdministratorName = "管理员";

// A new administrator (code "001", name "管理员") with the given password.
std::unique_ptr<CYHO> MakeAdministrator(std::int32_t password);

// What reading the users file found.
enum class UsersFileState {
    Loaded,   // read to its end, at least one user
    Missing,  // no file
    Empty,    // a complete file with no user in it
    Damaged,  // a file that exists but cannot be read as a user list
    Unreadable,  // a file the person may not read, or no file (a folder, a FIFO)
};

struct UsersLoadResult {
    UsersFileState state = UsersFileState::Missing;
    std::string error;  // why a damaged file was refused; why an unreadable one could not be read
};

// Reads the users file. Only a complete, non-empty list replaces `users`;
// otherwise `users` is left empty and the state says why (the caller then sets
// up the administrator after asking for a password).
UsersLoadResult LoadUserList(const std::string& path, OwningList<CYHO>& users);

// The bytes of the users file for a list: one tagged list of CYHO objects.
std::vector<std::uint8_t> UserListBytes(const OwningList<CYHO>& users);

// Writes the users file with the safe save (temporary file, then rename).
// False with a reason when it could not be written; the old file is then intact.
bool SaveUserList(const std::string& path, const OwningList<CYHO>& users, std::string* error);

// Copies a damaged users file beside itself before anything can replace it:
// "<path>.damaged", or "<path>.damaged.N" when that exists already. Returns the
// copy's path, or nullopt with a reason.
std::optional<std::string> KeepDamagedCopy(const std::string& path, std::string* error);

// A whole number as the login and password fields accept it: blanks around,
// an optional sign and digits, within the int32 range.
std::optional<std::int32_t> ParseWholeNumber(std::string_view text);

// Message shown when a field needs a whole number.
inline constexpr const char* kWholeNumberMessage = "请输入一个整数。";

// The login's choice of user for a name: the last user in list order whose name
// equals it exactly; with none, the first user. Null only for an empty list.
CYHO* FindLoginUser(const OwningList<CYHO>& users, const std::string& name);

// The outcome of pressing 登录系统.
struct LoginCheck {
    CYHO* user = nullptr;    // the user whose password was checked
    std::string name;        // the name the field shows afterwards (and 用户 stores)
    bool accepted = false;   // the password matched
};
LoginCheck CheckLogin(const OwningList<CYHO>& users, const std::string& name,
                      std::int32_t password);

inline constexpr const char* kWrongLoginPasswordMessage = "密码不正确，不能登录系统，请重新输入!";
inline constexpr const char* kWrongOldPasswordMessage = "旧密码不正确，请重新输入!";

// User management works on rows copied from the list; nothing reaches the list
// before Commit, so leaving the dialog with 取消 changes nothing.
class UserEditSession {
public:
    struct Row {
        const CYHO* original = nullptr;  // the listed user, null for one added here
        std::string code;
        std::string name;
        // The password typed into the row's cell; none keeps the stored one.
        std::optional<std::string> passwordText;
        std::string intervalText;
    };

    explicit UserEditSession(const OwningList<CYHO>& users);

    const std::vector<Row>& Rows() const { return m_rows; }
    Row& RowAt(std::size_t i) { return m_rows.at(i); }

    // 增加: a new user after row `focus` (0-based), or at the end when focus is
    // not a row. Returns the new row's index.
    std::size_t Add(std::optional<std::size_t> focus);
    // 删除: removes row `row`; the first row (the administrator) and a row that
    // does not exist are kept. Returns true when a row was removed.
    bool Delete(std::optional<std::size_t> row);

    enum class Problem { None, BadPassword, MissingPassword, TextNotKept };
    struct Check {
        Problem problem = Problem::None;
        std::size_t row = 0;
        bool inName = false;   // TextNotKept: the name, else the code
        std::string message;   // TextNotKept: the characters the file cannot keep
    };
    // What stands in the way of Commit: a code or name typed with characters
    // the users file cannot keep, a typed password that is not a whole
    // number, or an added user without a password.
    Check Validate() const;

    // Writes the rows into the list: kept users are updated in place (pointers to
    // them stay valid), added users are created, removed users are deleted.
    // Call only when Validate() finds no problem.
    void Commit(OwningList<CYHO>& users) const;

private:
    std::vector<Row> m_rows;
};

inline constexpr const char* kMissingNewPasswordMessage = "请为新增加的用户设置密码!";
