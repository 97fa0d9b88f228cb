// Ids of the main window's commands that a project view handles. The main
// frame turns each into an action that reaches the active project window's
// view; with no project window they are disabled.
#pragma once

namespace viewcmd {

// Rows of the calculation programs: 增加一级, 增加二级, 增加三级, 删除, one
// run of four ids per program table.
inline constexpr int kMeasureProgramFirst = 32817;  // 措施项目 (tab 5)
inline constexpr int kOtherProgramFirst = 32824;    // 其他项目 (tab 7)
inline constexpr int kFeeProgramFirst = 32830;      // 规费项目 (tab 8)
inline constexpr int kCostProgramFirst = 32836;     // 工程造价 (tab 9)
inline constexpr int kProgramCommandCount = 4;

inline constexpr bool IsProgramCommand(int id)
{
    for (int first : {kMeasureProgramFirst, kOtherProgramFirst, kFeeProgramFirst, kCostProgramFirst})
        if (id >= first && id < first + kProgramCommandCount) return true;
    return false;
}

// 显示系统变量: a new system-variables window.
inline constexpr int kShowSystemVariables = 32823;

}  // namespace viewcmd
