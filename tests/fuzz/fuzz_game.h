#pragma once
// The generated game loaded once for a fuzz target's process, on a test
// screen (640 x 480 unless the target asks for another size the engine
// takes), with the user folder (saves, recordings) in the scratch folder.
#include <filesystem>
#include "tests/draw2d_screen.h"
#include "platform/log.h"
#include "tests/fuzz/fuzz.h"
#include "tests/game_world.h"

namespace fuzz {

struct LoadedGame {
    TestScreen screen;
    GameWorld world;
    LoadedGame(u32 w, u32 h) : screen(w, h) {
        std::string err;
        if (!world.Start(screen.w, screen.h, &err, GameData())) Fail(("cannot load the game: " + err).c_str());
        PlatformFake_State().dropPresents = true;   // a run presents many frames
        PlatformFake_State().tickStep = 1;          // fades wait on the clock, as on a real one
        // Nobody reads the info lines here, and a script that names a bad
        // actor at each of its instructions logs one line each time.
        Log_SetLevel(LOG_WARN);
        snprintf(directoriesUserDir, sizeof directoriesUserDir, "%s/user/", ScratchDir().c_str());
        std::filesystem::create_directories(ScratchDir() + "/user/save");
        std::filesystem::create_directories(ScratchDir() + "/user/recordings");
    }
    ~LoadedGame() { world.Stop(); }
};

// The first call loads the game on a w x h screen; later ones keep it.
inline void StartGameAt(u32 w, u32 h) { static LoadedGame game(w, h); }
inline void StartGame() { StartGameAt(640, 480); }
// The game is loaded before the first input.
inline const bool kGameLoadedAtStart = (SetStartHook(&StartGame), true);

}  // namespace fuzz
