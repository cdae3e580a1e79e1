#pragma once
// Where the built programs and the test data are. The paths are compiled into
// one small object of the build (tests/test_paths.cpp), so that no other test
// object depends on the folder the tree is built in and a compiler cache can
// share them between builds of the same sources.
const char* TestPath_Bin();            // the engine, zarnix
const char* TestPath_MkGameData();     // the game generator, mkgamedata
const char* TestPath_TestData();       // tests/reference of the source tree: files the tests compare with
const char* TestPath_SourceDir();      // the source tree
const char* TestPath_GameData();       // the generated game, written once per build
const char* TestPath_CrashVictim();    // the crash handler's helper without sanitizers
const char* TestPath_CrashVictimZarn();// the same, built and linked like zarnix

#define ZARN_BIN (TestPath_Bin())
#define ZARN_MKGAMEDATA (TestPath_MkGameData())
#define ZARN_TEST_DATA (TestPath_TestData())
#define ZARN_SOURCE_DIR (TestPath_SourceDir())
#define ZARN_GAMEDATA (TestPath_GameData())
#define ZARN_CRASH_VICTIM (TestPath_CrashVictim())
#define ZARN_CRASH_VICTIM_ZARN (TestPath_CrashVictimZarn())
