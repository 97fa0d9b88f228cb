/*
 * Qt dialogs for signing in, changing or setting a numeric password, entering a project password
 * and editing the user list. Every number is read through ReadNumber. A failed check shows a
 * message, selects the field at fault and returns without closing, and only a passing check
 * reaches QDialog::accept. The login and change-password dialogs work on CYHO records in the
 * caller's list, and a changed password is written straight into the chosen user. The user manager
 * copies the list into a UserEditSession, edits that copy through the grid and a password
 * delegate, and writes it back and saves only when 确定 passes validation.
 */
#include "app/login_dialogs.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QTableWidget>

#include "app/app_strings.h"
#include "app/qt_prompts.h"
#include "platform/text.h"
#include "ui_change_password.h"
#include "ui_login.h"
#include "ui_project_password.h"
#include "ui_set_password.h"
#include "ui_user_manager.h"

namespace {

// Reads the std::string as UTF-8 through QString::fromStdString, so the Chinese names from the
// model display unchanged.
QString Q(const std::string& s) { return QString::fromStdString(s); }

// Parses the field as a whole number. On failure it shows the whole-number message, focuses and
// selects the field for retyping, and returns empty. Each caller takes an empty result as "stay
// open", so one bad field stops the whole accept.
std::optional<std::int32_t> ReadNumber(QWidget* owner, QLineEdit* edit)
{
    auto value = ParseWholeNumber(edit->text().toStdString());
    if (!value) {
        ShowMessage(owner, QString::fromUtf8(kWholeNumberMessage));
        edit->setFocus();
        edit->selectAll();
    }
    return value;
}

// Ties the two buttons to accept and reject. Each dialog here overrides accept, so a click on OK
// runs that dialog's checks rather than closing at once, while cancel always closes.
void WireButtons(QDialog* dlg, QAbstractButton* ok, QAbstractButton* cancel)
{
    QObject::connect(ok, &QAbstractButton::clicked, dlg, &QDialog::accept);
    QObject::connect(cancel, &QAbstractButton::clicked, dlg, &QDialog::reject);
}

// Passwords in the user grid: the cell shows a mask; a number typed into it
// replaces the stored password, an untouched cell keeps it.
constexpr int kTypedPasswordRole = Qt::UserRole + 1;
// Every stored password shows as the same six stars, so the cell gives away neither the password
// nor its length.
const QString kMask = QStringLiteral("******");

// Edits the password column with a hidden-echo line edit. Typed text is kept under
// kTypedPasswordRole rather than in the display text, so the clear password never becomes the
// cell's visible text.
class PasswordDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex&) const override
    {
        auto* edit = new QLineEdit(parent);
        // Password echo hides the digits while they are typed, as the mask hides them afterwards.
        edit->setEchoMode(QLineEdit::Password);
        return edit;
    }
    // The editor always starts empty rather than from the cell, because the cell holds only the
    // mask, which must never be taken as a password.
    void setEditorData(QWidget* editor, const QModelIndex&) const override
    {
        static_cast<QLineEdit*>(editor)->clear();
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override
    {
        const QString typed = static_cast<QLineEdit*>(editor)->text();
        // An editor left empty changes nothing, so opening a password cell and leaving it keeps
        // the stored password, or keeps no password for a new row.
        if (typed.isEmpty()) return;
        // The typed text goes into the extra role, where accept looks for it. The display role
        // then gets the mask, so a new user's empty cell shows as set once something was typed.
        model->setData(index, typed, kTypedPasswordRole);
        model->setData(index, kMask, Qt::DisplayRole);
    }
};

// The grid's column order. kColumnCount sizes both the header list and the width table in
// FillGrid, so a new column needs a label and a width there.
enum Column { kColNumber, kColCode, kColName, kColPassword, kColInterval, kColumnCount };

}  // namespace

// ---- login -------------------------------------------------------------------

CLoginDlg::CLoginDlg(const OwningList<CYHO>* users, const std::string& presetName,
                     bool autoUpdate, QWidget* parent)
    : QDialog(parent), m_pUserList(users), m_strUserName(presetName), m_bAutoUpdate(autoUpdate),
      m_ui(std::make_unique<Ui::CLoginDlg>())
{
    m_ui->setupUi(this);
    WireButtons(this, m_ui->buttonLogin, m_ui->buttonExit);
    connect(m_ui->buttonChangePassword, &QPushButton::clicked, this, &CLoginDlg::OnChangePassword);

    // The combo shows the names sorted, as the system sorts texts.
    std::vector<std::string> names;
    // The names are copied out and sorted, so the user list itself keeps its own order.
    for (const auto& user : *m_pUserList) names.push_back(user->m_strName);
    // stable_sort keeps names that CompareGbk ranks equal in the order the list holds them.
    std::stable_sort(names.begin(), names.end(),
                     [](const std::string& a, const std::string& b) { return CompareGbk(a, b) < 0; });
    for (const auto& name : names) m_ui->comboUser->addItem(Q(name));

    // The preset user; a name nobody has gives the first user.
    CYHO* exact = nullptr;
    // An exact name match is looked for first and wins over FindLoginUser's own lookup of the
    // preset name.
    for (const auto& user : *m_pUserList)
        if (user->m_strName == m_strUserName) exact = user.get();
    m_pUser = exact ? exact : FindLoginUser(*m_pUserList, m_strUserName);
    // When there was no exact match, the name field takes the name of the user FindLoginUser
    // chose, so the combo and m_pUser agree before anything is typed.
    if (!exact && m_pUser) m_strUserName = m_pUser->m_strName;
    ShowFields();
    // The name arrives preset, so typing starts in the password field.
    m_ui->editPassword->setFocus();
}

CLoginDlg::~CLoginDlg() = default;

void CLoginDlg::ShowFields()
{
    // Writes the members back into the form, so a name corrected by a lookup is what the combo
    // shows.
    m_ui->comboUser->setEditText(Q(m_strUserName));
    m_ui->checkAutoUpdate->setChecked(m_bAutoUpdate);
}

bool CLoginDlg::ReadFields(std::int32_t* password)
{
    // The name and the checkbox are taken before the password is parsed, so they are kept in the
    // members even when the number is refused.
    m_strUserName = m_ui->comboUser->currentText().toStdString();
    m_bAutoUpdate = m_ui->checkAutoUpdate->isChecked();
    const auto value = ReadNumber(this, m_ui->editPassword);
    if (!value) return false;
    *password = *value;
    return true;
}

void CLoginDlg::accept()
{
    std::int32_t password = 0;
    if (!ReadFields(&password)) return;
    // CheckLogin decides from the typed name and number. Its user and name are stored and shown
    // whether or not the password was right, so after a failure the combo shows the name that was
    // actually checked.
    const LoginCheck check = CheckLogin(*m_pUserList, m_strUserName, password);
    m_pUser = check.user;
    m_strUserName = check.name;
    ShowFields();
    // A wrong password keeps the dialog open with the password field selected for retyping. Only
    // an accepted check closes it with Accepted, leaving m_pUser as the logged-in user.
    if (!check.accepted) {
        ShowMessage(this, QString::fromUtf8(kWrongLoginPasswordMessage));
        m_ui->editPassword->setFocus();
        m_ui->editPassword->selectAll();
        return;
    }
    QDialog::accept();
}

void CLoginDlg::OnChangePassword()
{
    std::int32_t password = 0;
    // The password field must hold a whole number even here, because ReadFields fails otherwise.
    // Its value is not compared: the change dialog asks for the old password itself.
    if (!ReadFields(&password)) return;
    m_pUser = FindLoginUser(*m_pUserList, m_strUserName);
    // When no user is found for the typed name, the button does nothing and shows no message.
    if (!m_pUser) return;
    m_strUserName = m_pUser->m_strName;
    CChangePasswordDlg dlg(m_pUser, this);
    if (dlg.exec() == QDialog::Accepted) {
        // The new number is written into the user's record in the caller's list at once. It is
        // also put into the password field, so a following 登录 checks against the new password.
        m_pUser->m_nPassword = dlg.m_nNewPassword;
        m_ui->editPassword->setText(QString::number(dlg.m_nNewPassword));
    }
    ShowFields();
}

// ---- change password -----------------------------------------------------------

CChangePasswordDlg::CChangePasswordDlg(const CYHO* user, QWidget* parent)
    : QDialog(parent), m_pUser(user), m_ui(std::make_unique<Ui::CChangePasswordDlg>())
{
    m_ui->setupUi(this);
    WireButtons(this, m_ui->buttonOk, m_ui->buttonCancel);
}

CChangePasswordDlg::~CChangePasswordDlg() = default;

// Both fields must parse before anything is compared. The old number must equal the user's stored
// password. Only then does the dialog close, leaving m_nNewPassword for the caller to apply.
void CChangePasswordDlg::accept()
{
    const auto oldPassword = ReadNumber(this, m_ui->editOldPassword);
    if (!oldPassword) return;
    const auto newPassword = ReadNumber(this, m_ui->editNewPassword);
    if (!newPassword) return;
    m_nOldPassword = *oldPassword;
    m_nNewPassword = *newPassword;
    // m_nOldPassword and m_nNewPassword have already been set at this point, so they hold the
    // typed values even when the dialog stays open.
    if (m_nOldPassword != m_pUser->m_nPassword) {
        ShowMessage(this, QString::fromUtf8(kWrongOldPasswordMessage));
        m_ui->editOldPassword->setFocus();
        m_ui->editOldPassword->selectAll();
        return;
    }
    QDialog::accept();
}

// ---- project password ---------------------------------------------------------

CProjectPasswordDlg::CProjectPasswordDlg(QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::CProjectPasswordDlg>())
{
    m_ui->setupUi(this);
    WireButtons(this, m_ui->buttonOk, m_ui->buttonCancel);
}

CProjectPasswordDlg::~CProjectPasswordDlg() = default;

void CProjectPasswordDlg::accept()
{
    const auto value = ReadNumber(this, m_ui->editPassword);
    if (!value) return;
    // The range is checked after parsing. For example, 1000000 and -5 parse as whole numbers but
    // are refused with the range message, while 0 and 999999 are accepted.
    if (*value < 0 || *value > kMaxPassword) {
        ShowMessage(this, QString::fromUtf8(kPasswordRange));
        m_ui->editPassword->setFocus();
        m_ui->editPassword->selectAll();
        return;
    }
    m_nPassword = *value;
    QDialog::accept();
}

// ---- administrator's first password ---------------------------------------------

CSetAdminPasswordDlg::CSetAdminPasswordDlg(QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::CSetAdminPasswordDlg>())
{
    m_ui->setupUi(this);
    WireButtons(this, m_ui->buttonOk, m_ui->buttonCancel);
}

CSetAdminPasswordDlg::~CSetAdminPasswordDlg() = default;

void CSetAdminPasswordDlg::accept()
{
    const auto first = ReadNumber(this, m_ui->editFirst);
    if (!first) return;
    const auto second = ReadNumber(this, m_ui->editSecond);
    if (!second) return;
    // A mismatch clears the second entry and selects the first, so both are typed again.
    if (*first != *second) {
        ShowMessage(this, QString::fromUtf8(kPasswordsDiffer));
        m_ui->editSecond->clear();
        m_ui->editFirst->setFocus();
        m_ui->editFirst->selectAll();
        return;
    }
    m_nPassword = *first;
    QDialog::accept();
}

// ---- user management -------------------------------------------------------------

CUserManagerDlg::CUserManagerDlg(OwningList<CYHO>* users, SaveUsers save, QWidget* parent)
    : QDialog(parent), m_pUserList(users), m_ui(std::make_unique<Ui::CUserManagerDlg>()),
      m_session(*users), m_save(std::move(save))
{
    // m_session was built from the list in the initialiser, so the grid edits the session's copy.
    // Cancel then needs no undo, because the list was never touched.
    m_ui->setupUi(this);
    connect(m_ui->buttonAdd, &QPushButton::clicked, this, &CUserManagerDlg::OnAdd);
    connect(m_ui->buttonDelete, &QPushButton::clicked, this, &CUserManagerDlg::OnDelete);
    WireButtons(this, m_ui->buttonOk, m_ui->buttonCancel);
    FillGrid();
}

CUserManagerDlg::~CUserManagerDlg() = default;

void CUserManagerDlg::FillGrid()
{
    QTableWidget* grid = m_ui->grid;
    // clear() drops the header labels and every item, so FillGrid builds the grid afresh from the
    // session each time.
    grid->clear();
    grid->setColumnCount(kColumnCount);
    grid->setHorizontalHeaderLabels({QStringLiteral("序号"), QStringLiteral("编号"),
                                     QStringLiteral("名称"), QStringLiteral("密码"),
                                     QStringLiteral("自动保存间隔")});
    const int widths[kColumnCount] = {40, 60, 80, 80, 80};
    for (int c = 0; c < kColumnCount; ++c) grid->setColumnWidth(c, widths[c]);
    grid->horizontalHeader()->setFixedHeight(25);
    grid->verticalHeader()->hide();
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // Typing into a selected cell starts an edit, as do a double-click and the platform's edit
    // key.
    grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::AnyKeyPressed);
    // The delegate is parented to the grid, which deletes it.
    grid->setItemDelegateForColumn(kColPassword, new PasswordDelegate(grid));
    // Grid rows are made one for one with session rows, in the same order. accept and the add and
    // delete handlers rely on row r of the grid being row r of the session.
    grid->setRowCount(static_cast<int>(m_session.Rows().size()));
    for (std::size_t i = 0; i < m_session.Rows().size(); ++i)
        SetRow(static_cast<int>(i), m_session.Rows()[i]);
    Renumber();
}

void CUserManagerDlg::SetRow(int gridRow, const UserEditSession::Row& row)
{
    QTableWidget* grid = m_ui->grid;
    auto* number = new QTableWidgetItem;
    // The 序号 cell can be selected but not edited and is painted like a button. Its text comes from
    // Renumber, not from the session.
    number->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    number->setBackground(grid->palette().button());
    grid->setItem(gridRow, kColNumber, number);
    grid->setItem(gridRow, kColCode, new QTableWidgetItem(Q(row.code)));
    grid->setItem(gridRow, kColName, new QTableWidgetItem(Q(row.name)));
    // A user added here has no password until one is typed.
    grid->setItem(gridRow, kColPassword, new QTableWidgetItem(row.original ? kMask : QString()));
    // The interval is shown and read back as plain text. UserEditSession judges it when the dialog
    // is accepted.
    grid->setItem(gridRow, kColInterval, new QTableWidgetItem(Q(row.intervalText)));
}

// Numbers follow the grid's current row order from 1. For example, rows numbered 1, 2, 3 with the
// second removed become 1 and 2.
void CUserManagerDlg::Renumber()
{
    for (int r = 0; r < m_ui->grid->rowCount(); ++r)
        if (auto* item = m_ui->grid->item(r, kColNumber)) item->setText(QString::number(r + 1));
}

// Returns the current row, or empty when there is none (currentRow is -1 with no current cell).
// Add and Delete take empty as their "no row" case.
std::optional<std::size_t> CUserManagerDlg::FocusRow() const
{
    const int row = m_ui->grid->currentRow();
    if (row < 0 || row >= m_ui->grid->rowCount()) return std::nullopt;
    return static_cast<std::size_t>(row);
}

void CUserManagerDlg::OnAdd()
{
    // The session decides from the focused row where the new user goes. The grid inserts at the
    // same index, so grid and session rows stay aligned.
    const std::size_t at = m_session.Add(FocusRow());
    m_ui->grid->insertRow(static_cast<int>(at));
    SetRow(static_cast<int>(at), m_session.Rows()[at]);
    Renumber();
    // Focus moves to the new row's code cell, ready for typing.
    m_ui->grid->setCurrentCell(static_cast<int>(at), kColCode);
}

void CUserManagerDlg::OnDelete()
{
    const auto row = FocusRow();
    // The session may refuse, for instance when there is no focused row. Then the grid is left as
    // it was, so the two stay aligned.
    if (!m_session.Delete(row)) return;
    m_ui->grid->removeRow(static_cast<int>(*row));
    Renumber();
}

void CUserManagerDlg::accept()
{
    QTableWidget* grid = m_ui->grid;
    auto text = [grid](int r, int c) {
        const QTableWidgetItem* item = grid->item(r, c);
        return item ? item->text().toStdString() : std::string();
    };
    // A copy of the rows as they were before the grid's texts are taken in. It is used to put back
    // a name or code that Validate refuses.
    const std::vector<UserEditSession::Row> before = m_session.Rows();
    // Each grid row's texts are copied into the session row of the same index. A password is taken
    // only when the delegate stored typed text, so an untouched password cell leaves passwordText
    // as the session already had it.
    for (int r = 0; r < grid->rowCount(); ++r) {
        UserEditSession::Row& row = m_session.RowAt(static_cast<std::size_t>(r));
        row.code = text(r, kColCode);
        row.name = text(r, kColName);
        row.intervalText = text(r, kColInterval);
        const QVariant typed = grid->item(r, kColPassword)->data(kTypedPasswordRole);
        if (typed.isValid()) row.passwordText = typed.toString().toStdString();
    }
    const UserEditSession::Check check = m_session.Validate();
    using Problem = UserEditSession::Problem;
    // For TextNotKept, the refused name or code is restored from the earlier copy, both in the
    // session and in the cell. The session's message is then shown and the cell is focused, and
    // the dialog stays open.
    if (check.problem == Problem::TextNotKept) {
        // The cell shows again what it held before it was typed into.
        const int column = check.inName ? kColName : kColCode;
        const UserEditSession::Row& old = before.at(check.row);
        const std::string& kept = check.inName ? old.name : old.code;
        UserEditSession::Row& row = m_session.RowAt(check.row);
        (check.inName ? row.name : row.code) = kept;
        grid->item(static_cast<int>(check.row), column)->setText(Q(kept));
        ShowMessage(this, Q(check.message));
        grid->setCurrentCell(static_cast<int>(check.row), column);
        return;
    }
    // Every other problem concerns the password column: BadPassword gets the whole-number message,
    // anything else the missing-new-password message. The row's password cell is then focused.
    if (check.problem != Problem::None) {
        ShowMessage(this, QString::fromUtf8(check.problem == Problem::BadPassword
                                                ? kWholeNumberMessage
                                                : kMissingNewPasswordMessage));
        grid->setCurrentCell(static_cast<int>(check.row), kColPassword);
        return;
    }
    // Commit writes the session into the caller's list only after validation has passed.
    m_session.Commit(*m_pUserList);
    std::string error;
    // A failed save is reported with its reason, but the dialog still closes. The list in memory
    // already holds the changes.
    if (m_save && !m_save(&error))
        ShowMessage(this, QString::fromUtf8(UsersFileNotSavedText(error).c_str()));
    QDialog::accept();
}
