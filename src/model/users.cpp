/*
 * Reads and writes the users file, picks the user for a login and carries user management from
 * edited rows back into the list. LoadUserList reads the file's bytes, decodes a counted run of
 * CYHO objects through CArchive into a list of its own, and hands it over only when the whole file
 * decoded into at least one user. SaveUserList writes the same layout that UserListBytes builds.
 * CheckLogin relies on FindLoginUser. A UserEditSession copies the list into rows, and Validate
 * must pass before Commit moves the kept objects back, so existing pointers to those users stay
 * valid.
 */
#include "model/users.h"

#include "platform/file_read.h"
#include "platform/safekeeping/safe_save.h"
#include "platform/text.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>


KV_IMPLEMENT_SERIAL(CYHO)

namespace {

// Builds the 27 default entries of option list 11, nine years times three areas, each the year's
// digits followed by the area name; the first is "2004市区".
std::vector<std::string> TaxAreas()
{
    // 税金: each year from 2004 to 2012, three areas per year.
    std::vector<std::string> out;
    for (int year = 2004; year <= 2012; ++year) {
        const std::string y = std::to_string(year);
        out.push_back(y + "市区");
        out.push_back(y + "县城乡镇");
        out.push_back(y + "其他地区");
    }
    return out;
}

// The leading digits of a text as a whole number (blanks and a sign before
// them allowed); no digits give 0, too many digits clamp.
std::int32_t LeadingWholeNumber(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min<std::int64_t>(value * 10 + (text[i] - '0'), std::int64_t(1) << 32);
    if (negative) value = -value;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

CYHO::CYHO()
{
    // Lists with no case in DefaultOptionList start empty.
    for (int i = 0; i < kOptionListCount; ++i) m_aOptionLists[i] = DefaultOptionList(i);
}

void CYHO::Serialize(CArchive& ar)
{
    // The order of these calls is the order of the fields in the file; changing it changes the
    // file layout.
    ar.Int32(m_nVersion);
    ar.Int32(m_nKind);
    ar.String(m_strCode);
    ar.String(m_strName);
    ar.Int32(m_nPassword);
    ar.Int32(m_nAutoSaveInterval);
    for (auto& list : m_aOptionLists) ar.StringArray(list);
}

void CYHO::CopyFrom(const CYHO& src)
{
    m_nVersion = src.m_nVersion;
    m_nKind = src.m_nKind;
    m_strCode = src.m_strCode;
    m_strName = src.m_strName;
    m_nPassword = src.m_nPassword;
    m_nAutoSaveInterval = src.m_nAutoSaveInterval;
    m_aOptionLists = src.m_aOptionLists;
}

// Any index without a case, including one outside 0 to 22, gives an empty list.
std::vector<std::string> CYHO::DefaultOptionList(int index)
{
    switch (index) {
    case 0: return {"一类", "二类", "三类"};
    case 1: return {"预算", "审核", "结算", "投标"};
    case 8: return {"清单计价", "定额计价"};
    case 9: return {"不计", "甲类", "乙类", "丙类", "丁类"};
    case 10: return {"福州厦门漳州泉州莆田", "三明南平龙岩宁德"};
    case 11: return TaxAreas();
    case 12: return {"造价取整", "造价保留一位", "造价保留二位"};
    default: return {};
    }
}

bool CYHO::OptionListGrows(int index)
{
    // For example, 9 and 11 grow, while 8, -1 and 23 do not.
    return index >= 0 && index < kOptionListCount && index != kListProjectClass &&
           index != kListPricingMode && index != kListAmountFormat;
}

bool CYHO::AddOption(int index, const std::string& value)
{
    if (!OptionListGrows(index) || value.empty()) return false;
    auto& list = m_aOptionLists[index];
    // A duplicate is refused, so each list keeps its entries unique as long as it is only grown
    // here.
    if (std::find(list.begin(), list.end(), value) != list.end()) return false;
    list.push_back(value);
    return true;
}

std::unique_ptr<CYHO> MakeAdministrator(std::int32_t password)
{
    // Everything but code, name and password keeps the CYHO defaults, option lists included.
    auto admin = std::make_unique<CYHO>();
    admin->m_strCode = kAdministratorCode;
    admin->m_strName = kAdministratorName;
    admin->m_nPassword = password;
    return admin;
}

UsersLoadResult LoadUserList(const std::string& path, OwningList<CYHO>& users)
{
    // Clearing first means every result other than Loaded leaves `users` empty.
    users.clear();
    UsersLoadResult result;
    std::error_code ec;
    // If the existence check itself fails with an error, it counts as no file.
    if (!std::filesystem::exists(path, ec)) {
        result.state = UsersFileState::Missing;
        return result;
    }
    // A file that cannot be read is not damaged: it may be whole, only not
    // the person's to read (another user's, with a narrow umask).
    std::string bytes;
    // The read is capped at 64 MiB (64 << 20 bytes); any status not handled by name below is
    // treated as a damaged file.
    const FileReadStatus status = ReadRegularFile(path, bytes, std::size_t(64) << 20);
    if (status == FileReadStatus::Missing) {
        result.state = UsersFileState::Missing;
        return result;
    }
    if (status == FileReadStatus::NotAFile || status == FileReadStatus::Unreadable) {
        result.state = UsersFileState::Unreadable;
        // faccessat with AT_EACCESS checks read permission for the effective ids; when that is
        // refused the message says so, otherwise the failure is put down to reading the disk.
        result.error = status == FileReadStatus::NotAFile                            ? "它不是一个文件"
                       : ::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) != 0 ? "没有读它的权限"
                                                                                     : "读磁盘时出错";
        return result;
    }
    if (status != FileReadStatus::Read) {
        result.state = UsersFileState::Damaged;
        result.error = FileReadMessage(status, path);
        return result;
    }
    // Decoding goes into `read`, not `users`, so a file that fails partway never replaces
    // anything.
    CArchive ar(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    OwningList<CYHO> read;
    const std::size_t n = ar.ReadCollectionCount(2);
    for (std::size_t i = 0; i < n && !ar.Failed(); ++i) {
        std::unique_ptr<CObject> obj = ar.ReadObject({KV_RUNTIME_CLASS(CYHO)});
        // The first failed or null object ends the loop; the check after it turns that into
        // Damaged.
        if (ar.Failed() || !obj) break;
        read.emplace_back(static_cast<CYHO*>(obj.release()));
    }
    // Bytes left after the counted users make the file Damaged even when every user decoded.
    if (!ar.Failed() && !ar.AtEnd()) ar.Fail("bytes after the user list");
    if (ar.Failed()) {
        result.state = UsersFileState::Damaged;
        result.error = ar.FailReason();
        return result;
    }
    if (read.empty()) {
        result.state = UsersFileState::Empty;
        return result;
    }
    users = std::move(read);
    result.state = UsersFileState::Loaded;
    return result;
}

std::vector<std::uint8_t> UserListBytes(const OwningList<CYHO>& users)
{
    CArchive ar;
    // The count comes first, then each object, which is the order LoadUserList reads.
    ar.WriteCollectionCount(users.size());
    for (const auto& user : users) ar.WriteObject(user.get());
    return ar.Buffer();
}

bool SaveUserList(const std::string& path, const OwningList<CYHO>& users, std::string* error)
{
    const std::vector<std::uint8_t> bytes = UserListBytes(users);
    return SafeSave(path, bytes.data(), bytes.size(), error);
}

std::optional<std::string> KeepDamagedCopy(const std::string& path, std::string* error)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    std::string target = path + ".damaged";
    // Tries ".damaged", then ".damaged.1" up to ".damaged.999". When all of them exist, the loop
    // stops at 999 and the check below refuses.
    for (int n = 1; fs::exists(target, ec) && n < 1000; ++n)
        target = path + ".damaged." + std::to_string(n);
    if (fs::exists(target, ec)) {
        if (error) *error = "too many damaged copies beside " + path;
        return std::nullopt;
    }
    // copy_options::none fails if the target appeared since the check, so an existing copy is
    // never overwritten.
    if (!fs::copy_file(path, target, fs::copy_options::none, ec)) {
        if (error) *error = ec.message();
        return std::nullopt;
    }
    return target;
}

std::optional<std::int32_t> ParseWholeNumber(std::string_view text)
{
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        // Stopping just above INT32_MAX keeps the int64 small, while still letting 2147483648
        // through so that "-2147483648" parses; "+2147483648" is then refused by the range check
        // below.
        if (value > std::int64_t(std::numeric_limits<std::int32_t>::max()) + 1) return std::nullopt;
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<std::int32_t>::max() ||
        value < std::numeric_limits<std::int32_t>::min())
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

CYHO* FindLoginUser(const OwningList<CYHO>& users, const std::string& name)
{
    // Walking from the back makes the last user with that name win.
    for (auto it = users.rbegin(); it != users.rend(); ++it)
        if ((*it)->m_strName == name) return it->get();
    return users.empty() ? nullptr : users.front().get();
}

LoginCheck CheckLogin(const OwningList<CYHO>& users, const std::string& name,
                      std::int32_t password)
{
    LoginCheck check;
    check.user = FindLoginUser(users, name);
    if (!check.user) return check;
    // The name comes from the user found, so an unknown name shows the first user's name.
    check.name = check.user->m_strName;
    check.accepted = check.user->m_nPassword == password;
    return check;
}

UserEditSession::UserEditSession(const OwningList<CYHO>& users)
{
    for (const auto& user : users) {
        Row row;
        row.original = user.get();
        row.code = user->m_strCode;
        row.name = user->m_strName;
        // passwordText stays empty, so a stored password is kept unless one is typed.
        row.intervalText = std::to_string(user->m_nAutoSaveInterval);
        m_rows.push_back(std::move(row));
    }
}

std::size_t UserEditSession::Add(std::optional<std::size_t> focus)
{
    // A default-built CYHO supplies the same code, name and interval that a new user gets.
    const CYHO defaults;
    Row row;
    row.code = defaults.m_strCode;
    row.name = defaults.m_strName;
    row.intervalText = std::to_string(defaults.m_nAutoSaveInterval);
    std::size_t at = m_rows.size();
    // With 3 rows, focus 1 inserts at 2; focus 5, or no focus, appends at 3.
    if (focus && *focus < m_rows.size()) at = *focus + 1;
    m_rows.insert(m_rows.begin() + static_cast<std::ptrdiff_t>(at), std::move(row));
    return at;
}

bool UserEditSession::Delete(std::optional<std::size_t> row)
{
    // Row 0 is never removed.
    if (!row || *row == 0 || *row >= m_rows.size()) return false;
    m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(*row));
    return true;
}

UserEditSession::Check UserEditSession::Validate() const
{
    // The first problem in row order is returned; a default Check means no problem.
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        const Row& row = m_rows[i];
        // Only what was typed is checked: a text kept as the file gave it
        // goes back as it came.
        const std::pair<const std::string*, const std::string*> texts[] = {
            {&row.code, row.original ? &row.original->m_strCode : nullptr},
            {&row.name, row.original ? &row.original->m_strName : nullptr}};
        for (const auto& [typed, stored] : texts) {
            if (stored && *typed == *stored) continue;
            TypedTextCheck check = CheckTypedText(*typed, false);
            if (!check.accepted)
                return {Problem::TextNotKept, i, typed == &row.name, std::move(check.message)};
        }
        if (row.passwordText) {
            if (!ParseWholeNumber(*row.passwordText)) return {Problem::BadPassword, i, false, {}};
        } else if (!row.original) {
            return {Problem::MissingPassword, i, false, {}};
        }
    }
    return {};
}

void UserEditSession::Commit(OwningList<CYHO>& users) const
{
    OwningList<CYHO> result;
    for (const Row& row : m_rows) {
        std::unique_ptr<CYHO> user;
        if (row.original) {
            // The kept user's unique_ptr is moved out of `users`, so the same object, at the same
            // address, goes into the new list.
            auto it = std::find_if(users.begin(), users.end(),
                                   [&](const auto& u) { return u.get() == row.original; });
            if (it != users.end()) user = std::move(*it);
        }
        // A row whose original is no longer in `users` gets a fresh user, just as an added row
        // does.
        if (!user) user = std::make_unique<CYHO>();
        user->m_strCode = row.code;
        user->m_strName = row.name;
        if (row.passwordText) {
            // A typed password replaces the stored one only if it parses; Validate has refused any
            // that does not.
            if (auto pw = ParseWholeNumber(*row.passwordText)) user->m_nPassword = *pw;
        }
        // The interval is read leniently: "10 min" gives 10, and an empty cell gives 0.
        user->m_nAutoSaveInterval = LeadingWholeNumber(row.intervalText);
        result.push_back(std::move(user));
    }
    users = std::move(result);  // users no longer listed are deleted here
}
