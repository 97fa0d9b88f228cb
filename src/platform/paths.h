// File names of the system are compared without regard to case: a library may
// be read as "WNHL.LIB" and written as "WNHL.lib". On Linux the file system is
// case-sensitive, so every lookup goes through here.
#pragma once
#include <string>
#include <vector>

// dir and name joined with one "/" between them; an empty dir gives name.
std::string JoinPath(const std::string& dir, const std::string& name);

// The existing file or folder in dir whose name equals name without regard to
// ASCII letter case (name may hold several parts separated by "/"); an exact
// match is preferred. Empty when there is none.
std::string FindFileNoCase(const std::string& dir, const std::string& name);

// The path to write name in dir: the existing file of any case, so that a save
// replaces it instead of creating a second one; else dir/name.
std::string ResolveForWrite(const std::string& dir, const std::string& name);

// ResolveForWrite on a whole path (the folder part is taken as it stands).
std::string ResolvePathForWrite(const std::string& path);

// The file a save to path changes: ResolvePathForWrite, and when that is a
// symbolic link, the file the link names (links of links followed, each
// looked up whatever its case), so the save changes the link's file and the
// link stays. A link that names a missing file gives that file's path.
std::string ResolveLinksForWrite(const std::string& path);

// True when the two paths name one file: through links, in another letter
// case, relative or with "..". Paths of files not there yet are compared by
// where a save would write them.
bool SameFile(const std::string& a, const std::string& b);

// True when the two names are equal without regard to ASCII letter case.
bool SameNameNoCase(const std::string& a, const std::string& b);

// The names (without folder) of the files in dir whose extension (".CSM")
// matches without regard to case, in name order. Empty when there are none or
// the folder cannot be read.
std::vector<std::string> ListFilesByExtension(const std::string& dir, const std::string& extension);
