/*
 * Checks the log from the calls that write a line to what arrives in files, on a terminal, in a
 * console callback or on standard error. A line passes the global level, then each added sink's
 * own minimum; while no sink is added it goes to standard error instead. The log is one shared
 * state for the whole process, so the LogTest fixture restarts it around each test, and tests that
 * loop over cases restart it for each row. The last tests cover the log file itself: its name, the
 * one previous run kept beside it, and links found at either name.
 */
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>
#include "platform/log.h"
#include "platform/platform_fake.h"
#include "tests/test_capture.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as an empty string, the same as an empty file. Where the
// difference matters, the file's existence has to be checked separately.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Sets or unsets an environment variable for the life of the object.
class EnvVar {
public:
    // A null value unsets the variable. The old value is copied, because the pointer from getenv
    // may not survive the change; the name is kept only as a pointer, so it must outlive the
    // object, as a string literal does.
    EnvVar(const char* name, const char* value) : name_(name) {
        const char* old = getenv(name);
        had_ = old != nullptr;
        if (had_) old_ = old;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~EnvVar() {
        if (had_) setenv(name_, old_.c_str(), 1);
        else unsetenv(name_);
    }

private:
    const char* name_;
    // Tells a variable that was unset from one set to an empty string, so that the destructor puts
    // back the right one of the two.
    bool had_;
    std::string old_;
};

// Gives each test a fresh log on the fake platform, an empty LogName and a folder of its own. The
// folder name holds the process id and the test name, so tests running side by side do not share
// files.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        PlatformFake_Install();
        Log_Init();
        LogName[0] = 0;
        dir_ = fs::temp_directory_path() / ("zarn-log-" + std::to_string(getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // The log is shut down while the fake platform is still installed, because shutdown also
        // takes the log's output hook off the platform. The folder goes last, once the sinks are
        // closed.
        Log_Shutdown();
        Log_Init();
        LogName[0] = 0;
        PlatformFake_Restore();
        fs::remove_all(dir_);
    }
    fs::path dir_;
};

// Every kind of line, once.
void LogOneOfEach() {
    // The first four lines carry their own level. Raw and banner lines count as INFO and have no
    // level tag, and a banner also passes whatever the global level is.
    Log_Debug("d %d", 1);
    Log_Info("i %s", "x");
    Log_Warn("w");
    Log_Error("e");
    Log_Raw("raw");
    Log_Banner("banner");
}

// These are globals because the callback sink takes a plain function. They keep their contents
// from one test to the next, so a test clears the ones it checks before it logs.
std::vector<std::string> ConsoleLines;
std::vector<int> ConsoleStyles;
// Joins level and text for easy comparison: a warning "main" is kept as "WARN:main".
void ConsoleLine(const char* text, LogSeverity sev, LogLineKind style) {
    ConsoleLines.push_back(std::string(Log_LevelName(sev)) + ":" + text);
    ConsoleStyles.push_back(style);
}

}  // namespace

TEST(Log, ParseLevelAcceptsOnlyLowerCaseNames) {
    struct Case { const char* text; bool ok; LogSeverity level; };
    const Case cases[] = {{"debug", true, LOG_DEBUG}, {"info", true, LOG_INFO}, {"warn", true, LOG_WARN},
                          {"error", true, LOG_ERROR}, {"DEBUG", false, LOG_INFO}, {"warning", false, LOG_INFO},
                          {"", false, LOG_INFO},      {nullptr, false, LOG_INFO}};
    for (const Case& c : cases) {
        // Set beforehand so the check below shows that a refused name leaves LOG_INFO in place.
        LogSeverity s = LOG_INFO;
        EXPECT_EQ(Log_ParseLevel(c.text, &s), c.ok) << (c.text ? c.text : "(null)");
        EXPECT_EQ(s, c.level);
    }
    // Numbers outside the known levels, above or below, are named INFO.
    EXPECT_STREQ(Log_LevelName(7), "INFO");
    EXPECT_STREQ(Log_LevelName(-1), "INFO");
}

TEST_F(LogTest, FileSinkLineFormats) {
    fs::path path = dir_ / "brellin.log";
    LogSink* sink = Log_MakeFileSink(path.c_str());
    ASSERT_NE(sink, nullptr);
    Log_AddSink(sink);
    LogOneOfEach();
    LogPrintf("a\nb");
    // The sink still has the file open here, so every line must have been written out at once and
    // not held in a buffer until shutdown. LogPrintf's "a\nb" comes out as two ended lines.
    EXPECT_EQ(ReadFile(path), "[DEBUG] d 1\n[INFO] i x\n[WARN] w\n[ERROR] e\nraw\nbanner\na\nb\n");
    // A file sink does not make missing folders; it fails with null.
    EXPECT_EQ(Log_MakeFileSink((dir_ / "missing" / "x.log").c_str()), nullptr);
}

TEST_F(LogTest, LevelFilteringWithSinks) {
    struct Case { LogSeverity level; const char* expected; };
    const Case cases[] = {
        {LOG_DEBUG, "[DEBUG] d 1\n[INFO] i x\n[WARN] w\n[ERROR] e\nraw\nbanner\n"},
        {LOG_INFO, "[INFO] i x\n[WARN] w\n[ERROR] e\nraw\nbanner\n"},
        {LOG_WARN, "[WARN] w\n[ERROR] e\nbanner\n"},     // banners pass the global level
        {LOG_ERROR, "[ERROR] e\nbanner\n"},
    };
    for (const Case& c : cases) {
        // The restart drops the sink of the row before, which would otherwise go on receiving
        // lines.
        Log_Shutdown();
        Log_Init();
        fs::path path = dir_ / ("level" + std::to_string(c.level) + ".log");
        Log_AddSink(Log_MakeFileSink(path.c_str()));
        Log_SetLevel(c.level);
        EXPECT_EQ(Log_GetLevel(), c.level);
        LogOneOfEach();
        EXPECT_EQ(ReadFile(path), c.expected) << c.level;
    }
    // A sink's own minimum applies to banners too.
    Log_Shutdown();
    // Log_Init also puts the level back: the loop ended at LOG_ERROR, yet the WARN line below gets
    // through.
    Log_Init();
    fs::path path = dir_ / "sinkmin.log";
    LogSink* s = Log_MakeFileSink(path.c_str());
    // Raw and banner lines count as INFO, so this minimum drops both, although the global level
    // lets them pass.
    s->minSeverity = LOG_WARN;
    Log_AddSink(s);
    LogOneOfEach();
    EXPECT_EQ(ReadFile(path), "[WARN] w\n[ERROR] e\n");
}

TEST_F(LogTest, WithoutSinksEverythingGoesToStandardError) {
    fs::path path = dir_ / "early.log";
    // Names a log file without making a sink, the state between start-up and the first sink.
    snprintf(LogName, sizeof LogName, "%s", path.c_str());
    {
        StderrCapture cap;
        LogOneOfEach();
        LogPrintf("line one\nline two");
        // With no sink LogPrintf's text goes out as it is: its last line gets no newline, unlike
        // with a sink.
        EXPECT_EQ(cap.Finish(),
                  "[DEBUG] d 1\n[INFO] i x\n[WARN] w\n[ERROR] e\nraw\nbanner\nline one\nline two");
    }
    // LogPrintf also reaches the log file while no sink exists.
    EXPECT_EQ(ReadFile(path), "line one\nline two");
    Log_SetLevel(LOG_WARN);
    StderrCapture cap;
    LogOneOfEach();
    EXPECT_EQ(cap.Finish(), "[WARN] w\n[ERROR] e\nbanner\n");
}

TEST_F(LogTest, LogPrintfMakesOneLinePerTextLine) {
    struct Case { const char* text; const char* expected; };
    // Each newline ends a line and a last piece without one is ended too, so "a\nb\nc\nd" and
    // "a\nb\nc\n" both come out fully ended. A lone newline makes one empty line, and empty text
    // makes none.
    const Case cases[] = {
        {"a\nb\nc\n", "a\nb\nc\n"},
        {"a\nb\nc\nd", "a\nb\nc\nd\n"},
        {"\n", "\n"},
        {"x", "x\n"},
        {"\n\nz", "\n\nz\n"},
        {"", ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        Log_Shutdown();
        Log_Init();
        fs::path path = dir_ / ("p" + std::to_string(n++) + ".log");
        Log_AddSink(Log_MakeFileSink(path.c_str()));
        LogPrintf("%s", c.text);
        // The counter has already moved on, so a failure in the first row is reported as 1.
        EXPECT_EQ(ReadFile(path), c.expected) << n;
    }
}

TEST_F(LogTest, LongMessagesAreCutAt1023Characters) {
    fs::path path = dir_ / "long.log";
    Log_AddSink(Log_MakeFileSink(path.c_str()));
    std::string text(3000, 'y');
    Log_Info("%s", text.c_str());
    Log_Raw("%s", text.c_str());
    LogPrintf("%s", text.c_str());
    // The limit counts the message alone. The "[INFO] " tag and the closing newline come on top,
    // so the first line in the file is 7 + 1023 characters and a newline.
    std::string cut = text.substr(0, 1023);
    EXPECT_EQ(ReadFile(path), "[INFO] " + cut + "\n" + cut + "\n" + cut + "\n");
}

TEST_F(LogTest, SinkPoolHoldsEightAndAddIgnoresRepeats) {
    fs::path path = dir_ / "pool.log";
    std::vector<LogSink*> sinks;
    // Making a sink takes its slot at once, even if it is never added, so eight calls fill the
    // pool.
    for (int i = 0; i < 8; i++) sinks.push_back(Log_MakeCallbackSink(ConsoleLine));
    for (LogSink* s : sinks) ASSERT_NE(s, nullptr);
    EXPECT_EQ(Log_MakeCallbackSink(ConsoleLine), nullptr);
    EXPECT_EQ(Log_MakeFileSink(path.c_str()), nullptr);   // no slot: nothing opened
    ConsoleLines.clear();
    Log_AddSink(nullptr);
    Log_AddSink(sinks[0]);
    Log_AddSink(sinks[0]);
    Log_AddSink(sinks[1]);
    Log_Info("once per sink");
    // Three adds of two different sinks give two lines: the repeat is ignored, and so are the null
    // and the six sinks made but never added.
    EXPECT_EQ(ConsoleLines, (std::vector<std::string>{"INFO:once per sink", "INFO:once per sink"}));
}

TEST_F(LogTest, ConsoleSinkTakesLinesFromTheMainThreadOnly) {
    // Must come before Log_AttachPlatform, which remembers the current thread as the main one.
    PlatformFake_State().threadId = 7;
    Log_AttachPlatform();
    Log_AddSink(Log_MakeCallbackSink(ConsoleLine));
    ConsoleLines.clear();
    ConsoleStyles.clear();
    Log_Warn("main");
    Log_Banner("title");
    PlatformFake_State().threadId = 8;   // as if called from the music thread
    Log_Error("other thread");
    PlatformFake_State().threadId = 7;
    std::string longText(2000, 'q');
    Log_Raw("%s", longText.c_str());
    // Four lines were logged and three arrive: the one from thread 8 never reaches the console.
    // The size is asserted because the checks below index into the list.
    ASSERT_EQ(ConsoleLines.size(), 3u);
    EXPECT_EQ(ConsoleLines[0], "WARN:main");
    EXPECT_EQ(ConsoleLines[1], "INFO:title");
    EXPECT_EQ(ConsoleLines[2], "INFO:" + longText.substr(0, 1023));
    EXPECT_EQ(ConsoleStyles, (std::vector<int>{LOGLINE_PLAIN, LOGLINE_BANNER, LOGLINE_PLAIN}));
}

// A shutdown forgets the main thread it was attached on: a log started again
// from another thread still reaches its console.
TEST_F(LogTest, ShutdownForgetsTheMainThread) {
    PlatformFake_State().threadId = 7;
    Log_AttachPlatform();
    Log_Shutdown();
    Log_Init();
    // Log_AttachPlatform is not called again, so no main thread is known and the console takes
    // lines from thread 8. If shutdown had kept 7, this line would be lost.
    PlatformFake_State().threadId = 8;
    Log_AddSink(Log_MakeCallbackSink(ConsoleLine));
    ConsoleLines.clear();
    Log_Info("after the restart");
    EXPECT_EQ(ConsoleLines, (std::vector<std::string>{"INFO:after the restart"}));
}

TEST_F(LogTest, PlatformMessagesEnterTheLog) {
    {
        StderrCapture cap;
        // Platform messages go through the log even before it is attached; with no sink yet they
        // end up on standard error.
        Platform_Log(PLOG_WARN, "before %d", 1);
        Platform_LogError("broken");
        EXPECT_EQ(cap.Finish(), "[WARN] before 1\n[ERROR] broken\n");
    }
    fs::path path = dir_ / "platform.log";
    Log_AttachPlatform();
    Log_AddSink(Log_MakeFileSink(path.c_str()));
    Log_SetLevel(LOG_INFO);
    Platform_Log(PLOG_INFO, "info");
    Platform_Log(9, "odd level counts as debug");
    Platform_Log(PLOG_ERROR, "error");
    // A message raised inside the platform library reaches the log through the output hook set by
    // Log_AttachPlatform.
    PlatformFake_EmitLog(PLOG_WARN, "from the library");
    PlatformFake_EmitLog(0, "library debug");
    // Unknown levels count as debug whether too high or too low. The 9 above was hidden at
    // LOG_INFO; the -3 below shows now that debug lines pass.
    Log_SetLevel(LOG_DEBUG);
    Platform_Log(-3, "now shown");
    EXPECT_EQ(ReadFile(path), "[INFO] info\n[ERROR] error\n[WARN] from the library\n[DEBUG] now shown\n");
    Log_Shutdown();
    // The hook must be gone after shutdown, or the library would go on calling into a closed log.
    EXPECT_EQ(PlatformFake_State().logOutput, nullptr);
    EXPECT_EQ(Log_GetLevel(), LOG_DEBUG);   // the level survives shutdown
}

TEST_F(LogTest, RunLevelPrecedence) {
    struct Case { int haveCli; int cli; const char* env; LogSeverity expected; };
    // The command line wins when haveCli is set, and cli is ignored otherwise. Next comes the
    // environment variable, if it is an exact lower-case level name; an empty or unknown value
    // falls back to INFO.
    const Case cases[] = {
        {0, 0, nullptr, LOG_INFO},       {0, 0, "", LOG_INFO},           {0, 0, "warn", LOG_WARN},
        {0, 0, "verbose", LOG_INFO},     {0, 0, "DEBUG", LOG_INFO},      {1, LOG_ERROR, "debug", LOG_ERROR},
        {1, LOG_DEBUG, nullptr, LOG_DEBUG},
    };
    for (const Case& c : cases) {
        EnvVar env("ZARN_LOG_LEVEL", c.env);
        EXPECT_EQ(Log_RunLevel(c.haveCli, c.cli), c.expected) << (c.env ? c.env : "(unset)");
    }
}

TEST_F(LogTest, TerminalColoursUnderAPseudoTerminal) {
    struct Case { const char* noColor; bool colour; };
    // An empty NO_COLOR counts as not set; any other value turns colour off, whatever it says.
    const Case cases[] = {{nullptr, true}, {"", true}, {"1", false}, {"yes", false}};
    for (const Case& c : cases) {
        EnvVar env("NO_COLOR", c.noColor);
        int master = -1, slave = -1;
        // Colour needs a real terminal, so the sink writes to one end of a pseudo-terminal and the
        // test reads the other.
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        termios t;
        tcgetattr(slave, &t);
        cfmakeraw(&t);   // no newline translation: read back exactly what was written
        tcsetattr(slave, TCSANOW, &t);
        // From here the stream owns the descriptor, so fclose below closes both.
        FILE* term = fdopen(slave, "w");
        ASSERT_NE(term, nullptr);

        Log_Shutdown();
        Log_Init();
        EXPECT_EQ(Log_WantsColour(term), c.colour);
        LogSink* sink = Log_MakeTerminalSink(term);
        ASSERT_NE(sink, nullptr);
        EXPECT_EQ(sink->colour, c.colour ? 1 : 0);
        Log_AddSink(sink);
        LogOneOfEach();
        Log_Shutdown();   // a terminal sink does not own its stream
        // Closing flushes what the stream still holds, so it has to happen before the reading, and
        // after the shutdown, while no sink uses the stream any more.
        fclose(term);

        std::string got;
        char buf[4096];
        pollfd pfd = {master, POLLIN, 0};
        // The zero timeout takes only what has already arrived, so the loop ends instead of
        // waiting when nothing is left.
        while (poll(&pfd, 1, 0) > 0 && (pfd.revents & POLLIN)) {
            ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) break;
            got.append(buf, (size_t)n);
        }
        close(master);
        // In colour the level tags disappear and the colour stands for the level. INFO text has no
        // colour of its own, only the reset after it, and raw lines have no codes at all.
        const char* expected = c.colour
            ? "\x1b[90md 1\x1b[0m\ni x\x1b[0m\n\x1b[33mw\x1b[0m\n\x1b[31me\x1b[0m\nraw\n\x1b[1;36mbanner\x1b[0m\n"
            : "[DEBUG] d 1\n[INFO] i x\n[WARN] w\n[ERROR] e\nraw\nbanner\n";
        EXPECT_EQ(got, expected) << (c.noColor ? c.noColor : "(unset)");
    }
    // Not a terminal: never colour.
    EnvVar env("NO_COLOR", nullptr);
    // NO_COLOR is unset here, so only the kind of file can turn colour off.
    FILE* f = tmpfile();
    EXPECT_FALSE(Log_WantsColour(f));
    fclose(f);
}

TEST_F(LogTest, PreviousLogNames) {
    struct Case { const char* path; const char* prev; };
    // ".prev" goes before the last dot of the file name, or at the end if the name has none. Dots
    // in folder names do not count, with either slash as the separator, and a leading dot does:
    // ".log" becomes ".prev.log".
    const Case cases[] = {
        {"brellin.log", "brellin.prev.log"},
        {"/home/u/.local/share/zarnix/brellin.log", "/home/u/.local/share/zarnix/brellin.prev.log"},
        {"/a.b/c/log", "/a.b/c/log.prev"},
        {"C:\\Games\\x.y\\run", "C:\\Games\\x.y\\run.prev"},
        {"dir/arch.tar.gz", "dir/arch.tar.prev.gz"},
        {"dir/.log", "dir/.prev.log"},
    };
    for (const Case& c : cases) {
        char out[256];
        ASSERT_TRUE(Log_PrevName(c.path, out, sizeof out)) << c.path;
        EXPECT_STREQ(out, c.prev);
    }
    char out[256];
    std::string longest = std::string(246, 'd') + "/a.log";   // 252 + 5 = 257: too long
    EXPECT_FALSE(Log_PrevName(longest.c_str(), out, sizeof out));
    std::string fits = std::string(244, 'd') + "/a.log";      // 250 + 5 = 255
    EXPECT_TRUE(Log_PrevName(fits.c_str(), out, sizeof out));
    // 255 characters and the closing null fill the 256 bytes exactly.
    EXPECT_EQ(strlen(out), 255u);
}

TEST_F(LogTest, StartFileKeepsOnePreviousRun) {
    fs::path log = dir_ / "brellin.log", prev = dir_ / "brellin.prev.log";
    EXPECT_TRUE(Log_StartFile(log.c_str()));
    EXPECT_STREQ(LogName, log.c_str());
    EXPECT_TRUE(fs::exists(log));
    EXPECT_FALSE(fs::exists(prev));
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // next start moves the file.
    std::ofstream(log) << "run one\n";
    EXPECT_TRUE(Log_StartFile(log.c_str()));
    std::ofstream(log) << "run two\n";
    EXPECT_TRUE(Log_StartFile(log.c_str()));
    // The third start replaces the older copy: "run one" is gone and only the latest run is kept.
    EXPECT_EQ(ReadFile(prev), "run two\n");
    EXPECT_EQ(ReadFile(log), "");

    fs::path bad = dir_ / "no-such-dir" / "brellin.log";
    StderrCapture cap;
    EXPECT_FALSE(Log_StartFile(bad.c_str()));
    EXPECT_EQ(cap.Finish(), "Warning: Unable to create log file at '" + bad.string() +
                                "', outputting only to console...\n");
    // On failure the name is emptied, so later lines have no file to go to and use standard error
    // alone.
    EXPECT_STREQ(LogName, "");
}

// A link at the log's name, or at the previous log's, is never written
// through: where a link leads nowhere nothing is made, a file a link leads to
// keeps its bytes, and the run's log is a regular file of its own that the
// file sink and the lines written before it append to.
TEST_F(LogTest, StartFileNeverWritesThroughALink) {
    struct Case {
        const char* what;
        const char* log;    // at brellin.log: "dangling", "precious" or "" (an old log)
        const char* prev;   // at brellin.prev.log: the same, "" for nothing
    };
    const Case cases[] = {
        {"log leading nowhere", "dangling", ""},
        {"log leading to a file elsewhere", "precious", ""},
        {"previous log leading nowhere", "", "dangling"},
        {"previous log leading to a file elsewhere", "", "precious"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "elsewhere");
        const fs::path log = dir_ / "brellin.log", prev = dir_ / "brellin.prev.log";
        const fs::path precious = dir_ / "elsewhere" / "precious", gone = dir_ / "elsewhere" / "gone";
        std::ofstream(precious, std::ios::binary) << "precious data";
        // Puts a link at the given place, or for "" an ordinary old log. At the previous log's
        // name "" leaves nothing.
        auto plant = [&](const char* how, const fs::path& at) {
            if (!strcmp(how, "dangling")) fs::create_symlink(gone, at);
            else if (!strcmp(how, "precious")) fs::create_symlink(precious, at);
            else if (at == log) std::ofstream(at, std::ios::binary) << "an old log\n";
        };
        plant(c.log, log);
        plant(c.prev, prev);
        StderrCapture cap;
        EXPECT_TRUE(Log_StartFile(log.c_str()));
        // No sink exists yet, so this line is appended to the file named by LogName, and the sink
        // made next has to add to it, not start it afresh.
        LogPrintf("before the sinks\n");
        LogSink* sink = Log_MakeFileSink(LogName);
        EXPECT_NE(sink, nullptr);
        Log_AddSink(sink);
        Log_Info("through the sink");
        Log_Shutdown();
        cap.Finish();
        EXPECT_STREQ(LogName, log.c_str());
        // symlink_status looks at the name itself. Without it a link leading to a regular file
        // would pass as one.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(log)));
        EXPECT_EQ(ReadFile(log), "before the sinks\n[INFO] through the sink\n");
        EXPECT_EQ(ReadFile(precious), "precious data");
        // Shows that writing through the dangling link did not create its target.
        EXPECT_FALSE(fs::exists(fs::symlink_status(gone)));
        // In these rows an ordinary log was there to keep, and it must now stand at the previous
        // name in place of the link planted there.
        if (!*c.log) {
            EXPECT_EQ(ReadFile(prev), "an old log\n");
        }
    }
    // A link put at the log's name once the run has made it is not followed
    // by the sink either.
    const fs::path log = dir_ / "brellin.log", precious = dir_ / "elsewhere" / "precious";
    // Works on what the last row left behind: a regular log, already closed, and the precious
    // file.
    fs::remove(log);
    fs::create_symlink(precious, log);
    EXPECT_EQ(Log_MakeFileSink(log.c_str()), nullptr);
    EXPECT_EQ(ReadFile(precious), "precious data");
}

// A link put at the log's name once the run has made the log (leading to a
// file of the player's, or nowhere) is never appended through: not by the
// lines written before the sinks exist, nor by a file sink made after. Those
// lines still reach standard error, and what the link leads to is as it was.
TEST_F(LogTest, ALinkPutAtTheLogsNameAfterStartUpIsNeverAppendedThrough) {
    const fs::path log = dir_ / "brellin.log", elsewhere = dir_ / "elsewhere";
    const fs::path precious = elsewhere / "precious", gone = elsewhere / "gone";
    // Each pass starts the log normally and only then swaps the file for a link, so LogName still
    // holds a path that was good at start-up.
    for (const bool dangling : {false, true}) {
        SCOPED_TRACE(dangling ? "link leading nowhere" : "link to a file of the player's");
        fs::remove_all(dir_);
        fs::create_directories(elsewhere);
        std::ofstream(precious, std::ios::binary) << "precious data";
        ASSERT_TRUE(Log_StartFile(log.c_str()));
        ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(log)));
        fs::remove(log);
        fs::create_symlink(dangling ? gone : precious, log);

        StderrCapture cap;
        LogPrintf("before the sinks\n");
        LogSink* sink = Log_MakeFileSink(LogName);
        // The sink is expected to be null. Adding it if it does exist lets the checks below show
        // whether anything was written through the link.
        if (sink) Log_AddSink(sink);
        Log_Info("through a sink");
        Log_Shutdown();
        // Without a sink every line goes to standard error alone.
        EXPECT_EQ(cap.Finish(), "before the sinks\n[INFO] through a sink\n");
        EXPECT_EQ(sink, nullptr);
        // The link must also be left in place, neither removed nor replaced by a new file.
        EXPECT_TRUE(fs::is_symlink(log));
        EXPECT_EQ(ReadFile(precious), "precious data");
        EXPECT_FALSE(fs::exists(fs::symlink_status(gone)));
        Log_Init();
    }
}
