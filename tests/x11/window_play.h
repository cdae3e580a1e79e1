#pragma once
// What the tests that play the engine in a real window under a virtual X
// server share: keys typed through xdotool, the menu's line in the trace, and
// the end of a run that a failed check left behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>
#include <string>

namespace x11play {

// The engine's line once the main menu's first picture is on screen.
inline const char* const kMenuShown = "[menu] main menu shown";

inline bool X(const std::string& args) {
    return system(("timeout 60 xdotool " + args + " >/dev/null 2>&1").c_str()) == 0;
}

// The engine's window takes the keyboard and the pointer goes to its corner.
// The window the search finds may be gone a moment later (the engine makes
// its window again when it chooses a renderer), which fails the focus: the
// search and focus are tried again, each under a ceiling, until they hold.
inline bool FocusTheWindow() {
    for (int attempt = 0; attempt < 10; attempt++) {
        if (X("search --sync --name Zarnholt windowfocus --sync mousemove 2 2")) return true;
        usleep(500000);
    }
    return false;
}

// A key held long enough for the game's polls to see it, then released.
inline void Press(const std::string& key, int heldMs = 300) {
    EXPECT_TRUE(X("keydown " + key));
    usleep(heldMs * 1000);
    EXPECT_TRUE(X("keyup " + key));
}

// A check that stops a test early ends the program too: a window left
// behind would take the keyboard from the next run on this display.
struct Reap {
    pid_t& pid;
    ~Reap() {
        if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

}  // namespace x11play
