#pragma once
// Folders a test makes in /tmp and removes itself, removed too when the
// process ends through exit() first. A death test run in the "threadsafe"
// style starts the test binary again: the child runs the test's set-up and
// body up to the statement, which ends the process, so the folders the
// child made would be left behind for every later run to find. Only the
// process that made a folder removes it: a child forked in the "fast" style
// shares the list, not the folder, which its parent still uses.
#include <sys/types.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace exitcleanup {

struct Registry {
    std::mutex lock;
    std::vector<std::pair<pid_t, std::string>> folders;
};

inline Registry& Folders() {
    // Never destroyed: the exit handler may run after static destructors.
    static Registry* r = new Registry;
    return *r;
}

inline void RemoveLeftFolders() {
    Registry& r = Folders();
    std::lock_guard<std::mutex> hold(r.lock);
    for (const auto& [pid, folder] : r.folders) {
        if (pid != getpid()) continue;
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    r.folders.clear();
}

// folder is removed at exit unless Forget is called first (after the test
// removed it itself).
inline void RemoveAtExit(const std::string& folder) {
    if (folder.empty()) return;
    static const bool registered = [] { return atexit(RemoveLeftFolders) == 0; }();
    (void)registered;
    Registry& r = Folders();
    std::lock_guard<std::mutex> hold(r.lock);
    r.folders.emplace_back(getpid(), folder);
}

inline void Forget(const std::string& folder) {
    Registry& r = Folders();
    std::lock_guard<std::mutex> hold(r.lock);
    for (auto it = r.folders.begin(); it != r.folders.end();)
        it = it->second == folder ? r.folders.erase(it) : it + 1;
}

}  // namespace exitcleanup
