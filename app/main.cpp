// Process entry: hands the engine's main entry to SDL's application runner.
#define SDL_MAIN_HANDLED
#include <SDL3/SDL_main.h>
#include "app/zarnmain.h"

int SDL_main(int argc, char* argv[]) { return ZarnMain(argc, argv); }

int main(int argc, char** argv) {
    // The runner would replace a null vector with a made-up one: pass ours.
    return SDL_RunApp(argc, argv, SDL_main, nullptr);
}
