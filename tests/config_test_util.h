/*
 * Makes a scratch folder for one test, lets the test write, read and list files in it, and deletes
 * it at the end. MakeTempDir registers the folder with exitcleanup and RemoveTree takes it off
 * again, so a fixture calls the one in SetUp and the other in TearDown.
 */
#pragma once
// Scratch folders and whole-file helpers for the configuration tests.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "tests/exit_cleanup.h"

namespace cfgtest {
// What path is (not following a link): "file", "link", "pipe", "folder",
// "nothing" or "other".
inline std::string KindOf(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return "nothing";
    if (S_ISREG(st.st_mode)) return "file";
    if (S_ISLNK(st.st_mode)) return "link";
    if (S_ISFIFO(st.st_mode)) return "pipe";
    if (S_ISDIR(st.st_mode)) return "folder";
    return "other";
}
inline std::string MakeTempDir() {
    const char* base = getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/zarn_cfg_XXXXXX";
    // mkdtemp writes the final name over the X's, so it needs a writable copy ending in a zero
    // byte.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back(0);
    EXPECT_NE(mkdtemp(buf.data()), nullptr);
    exitcleanup::RemoveAtExit(buf.data());
    return buf.data();
}
inline void RemoveTree(const std::string& dir) {
    std::string cmd = "rm -rf '" + dir + "'";
    EXPECT_EQ(system(cmd.c_str()), 0);
    exitcleanup::Forget(dir);
}
inline std::vector<std::string> ListDir(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) names.push_back(e->d_name);
        closedir(d);
    }
    // readdir promises no order; sorted names let tests compare whole lists and index into them.
    std::sort(names.begin(), names.end());
    return names;
}
// A file that can't be opened reads as an empty string, just like an empty one.
inline std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}
inline void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary);
    f << text;
}
}  // namespace cfgtest
