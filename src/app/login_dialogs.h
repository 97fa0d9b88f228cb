// The users' dialogs: login, change of password, the administrator's first
// password, the project password and user management.
#pragma once
#include <QDialog>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "model/users.h"

namespace Ui {
class CLoginDlg;
class CChangePasswordDlg;
class CProjectPasswordDlg;
class CSetAdminPasswordDlg;
class CUserManagerDlg;
}  // namespace Ui

// 登录系统: a user chosen by name logs in with the user's numeric password.
class CLoginDlg : public QDialog {
    Q_OBJECT
public:
    CLoginDlg(const OwningList<CYHO>* users, const std::string& presetName, bool autoUpdate,
              QWidget* parent = nullptr);
    ~CLoginDlg() override;

    const OwningList<CYHO>* m_pUserList;
    CYHO* m_pUser = nullptr;     // the user found by name
    std::string m_strUserName;   // text of the name field
    bool m_bAutoUpdate = false;  // "自动从网上获得最新更新程序" (stored only)

    // Test access to the fields.
    Ui::CLoginDlg& Form() { return *m_ui; }

public slots:
    void accept() override;
    void OnChangePassword();

private:
    // Reads the name and password fields; false (after the number message) when
    // the password is not a whole number.
    bool ReadFields(std::int32_t* password);
    void ShowFields();

    std::unique_ptr<Ui::CLoginDlg> m_ui;
};

// 修改密码窗口: the old password must be right before a new one is taken.
class CChangePasswordDlg : public QDialog {
    Q_OBJECT
public:
    explicit CChangePasswordDlg(const CYHO* user, QWidget* parent = nullptr);
    ~CChangePasswordDlg() override;

    const CYHO* m_pUser;
    std::int32_t m_nOldPassword = 0;
    std::int32_t m_nNewPassword = 0;

    Ui::CChangePasswordDlg& Form() { return *m_ui; }

public slots:
    void accept() override;

private:
    std::unique_ptr<Ui::CChangePasswordDlg> m_ui;
};

// 工程文件加密保护: the number of a protected project, 0 to 999999.
class CProjectPasswordDlg : public QDialog {
    Q_OBJECT
public:
    explicit CProjectPasswordDlg(QWidget* parent = nullptr);
    ~CProjectPasswordDlg() override;

    static constexpr std::int32_t kMaxPassword = 999999;
    std::int32_t m_nPassword = 0;

    Ui::CProjectPasswordDlg& Form() { return *m_ui; }

public slots:
    void accept() override;

private:
    std::unique_ptr<Ui::CProjectPasswordDlg> m_ui;
};

// The administrator's password, typed twice, for a start without a readable
// users file: the program has no password of its own to offer.
class CSetAdminPasswordDlg : public QDialog {
    Q_OBJECT
public:
    explicit CSetAdminPasswordDlg(QWidget* parent = nullptr);
    ~CSetAdminPasswordDlg() override;

    std::int32_t m_nPassword = 0;

    Ui::CSetAdminPasswordDlg& Form() { return *m_ui; }

public slots:
    void accept() override;

private:
    std::unique_ptr<Ui::CSetAdminPasswordDlg> m_ui;
};

// 用户管理: the users in a grid. Changes stay in the dialog until 确定, which
// writes them into the list and saves the users file; 取消 discards them.
class CUserManagerDlg : public QDialog {
    Q_OBJECT
public:
    // `save` writes the users file; false with a reason when it could not.
    using SaveUsers = std::function<bool(std::string* error)>;

    CUserManagerDlg(OwningList<CYHO>* users, SaveUsers save, QWidget* parent = nullptr);
    ~CUserManagerDlg() override;

    OwningList<CYHO>* m_pUserList;

    Ui::CUserManagerDlg& Form() { return *m_ui; }

public slots:
    void OnAdd();
    void OnDelete();
    void accept() override;

private:
    void FillGrid();
    void SetRow(int gridRow, const UserEditSession::Row& row);
    void Renumber();
    std::optional<std::size_t> FocusRow() const;

    std::unique_ptr<Ui::CUserManagerDlg> m_ui;
    UserEditSession m_session;
    SaveUsers m_save;
};
