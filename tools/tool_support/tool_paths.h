// Why a path the tools were given cannot be used, in words that name the
// failing call's own reason (no right, too long a name), never a guess.
#pragma once
#include <string>

// What errno err, from reaching a path, says of it: "does not exist", "has
// too long a name", "cannot be reached: this account may not enter a folder
// on its way (no right)", and so on.
std::string PathErrorText(int err);

// Why the folder at path cannot be read through: empty when it is a folder
// this account may list and enter; else "does not exist", "is no folder",
// "may not be listed by this account (no right to read it)", "may not be
// entered by this account (no right to open what it holds)" or the reason of
// PathErrorText.
std::string FolderProblem(const std::string& path);
