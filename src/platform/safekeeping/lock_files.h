// The taker's own files of a lock: made locked, then put at a name.
#pragma once
#include "platform/safekeeping/lock_internal.h"

#include <string>
#include <vector>

namespace lock_internal {

// A new lock file of the taker's, locked and naming the taker before any
// name of the lock reaches it, so that no taker ever sees a file of the lock
// nobody holds yet: made without a name where the file system lets it, else
// under a name no taker looks at, which only its maker may open until it is
// locked. Its path is empty until it is put at a name.
struct Unnamed {
    int fd = -1;
    std::string temporary;  // its name meanwhile, where it has one
    struct stat st {};
};

void LetGo(std::vector<LockFd>& held);
void Discard(Unnamed& made);
Unnamed MakeLockedFile(const std::string& folder, const std::string& name, const LockOwner& me, int* error);
int PutAt(Unnamed& made, const std::string& path, bool replace, const LockOwner& me);
LockFd Named(Unnamed& made, const std::string& path);
LockFd MakeSecondForm(const std::string& mainPath, const LockOwner& me);

}  // namespace lock_internal
