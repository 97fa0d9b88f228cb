// Fixed texts of the program's windows.
#pragma once
#include <string>

#include "platform/safekeeping/safe_save.h"

// Title of the main window; the caption of the program's message boxes.
inline constexpr const char* kMainTitle = "岚澈建筑系列软件";
// The application title under which the profile keeps its values.
inline constexpr const char* kAppTitle = "KORVANTE";
// The profile's company key.
inline constexpr const char* kProfileCompany = "岚澈软件开发组";
inline constexpr const char* kIdleText = "就绪";

// Project documents.
inline constexpr const char* kOpenFilter = "岚澈2005计价 (*.vq5)|*.vq5|所有文件(*.*)|*.*||";

// Users.
inline constexpr const char* kUsersFileDamaged =
    "用户文件WNYHO.YHO已损坏，不能读取。原文件已另存为:\n%1\n请为管理员设置新密码。";
inline constexpr const char* kUsersFileDamagedNoCopy =
    "用户文件WNYHO.YHO已损坏，不能读取，也不能另存副本。\n本次运行不会改写该文件。请为管理员设置临时密码。";
// A users file that is there but could not be read (%1: why), left as it is.
inline constexpr const char* kUsersFileUnreadable =
    "用户文件WNYHO.YHO不能读取：%1。\n本次运行不会改写该文件。请为管理员设置临时密码。";
inline constexpr const char* kUsersFileNotSaved = "不能保存用户文件WNYHO.YHO!";
// The message of a failed users-file save, with the reason the save gave.
inline std::string UsersFileNotSavedText(const std::string& error)
{
    return kUsersFileNotSaved + SaveReasonLine(error);
}
inline constexpr const char* kPasswordsDiffer = "两次输入的密码不一致，请重新输入!";
inline constexpr const char* kOnlyAdministrator = "只有管理员才能进行用户管理!";
inline constexpr const char* kPasswordRange = "请输入一个介于 0 和 999999 之间的整数。";
