// What the program says when another running copy holds the start-up folder
// or a project, or does not answer a later start.
#pragma once
#include <string>
#include <vector>

#include "platform/safekeeping/file_lock.h"

// The copy a lock names, as a person reads it: its display, account, machine
// and process; "另一个正在运行的岚澈建筑系列软件" when its lock file did not say.
std::string RunningCopyText(const LockOwner& holder);

// A later start in a start-up folder that could not be taken.
std::string FolderRefusedMessage(const std::string& folder, const FileLock::Result& refused);

// A project that could not be taken for opening it, or for saving into it.
enum class ProjectUse { Open, Save };
std::string ProjectRefusedMessage(const std::string& path, const FileLock::Result& refused, ProjectUse use);

// A later start whose running copy did not answer within the wait.
std::string RunningCopyBusyMessage(const std::vector<std::string>& files);
