// The game's entry after start-up. The menu screens are not built yet, so an
// interactive run goes straight into a new game (or the save named on the
// command line) and ends when the game loop returns.
#include "ui/ui.h"
#include "devtools/control_run.h"
#include "game/game.h"
#include "platform/log.h"
#include "platform/timer.h"

namespace {

int run_game_loop() {
    Control_NoteMainLoopEntered();
    const int result = MainLoop();
    if (result == LOOP_TO_MENU) Control_NoteLeftForMenu();
    return result;
}

}  // namespace

void MainGameMenu(int load, int direct) {
    if (direct) {
        // Nothing can answer a menu in a scripted run: leaving for it ends the
        // run, and the driver's end says where.
        run_game_loop();
        return;
    }
    if (load && InitGame(-1)) {
        ChangeCube();
        RestoreTimer();
    } else {
        Log_Info("Game       no main menu in this build yet: starting a new game");
        if (!InitGame(1)) return;
    }
    run_game_loop();
}
