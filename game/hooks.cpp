// The tables through which the game reaches the folders above it; each stays
// empty until the folder that answers sets it (see the end of game/game.h).
#include "game/game.h"

GameTextHooks g_gameTextHooks;
GameDialogueHooks g_gameDialogueHooks;
GameScreenHooks g_gameScreenHooks;
GameMenuHooks g_gameMenuHooks;
GameRunHooks g_gameRunHooks;
GameSwitchHooks g_gameSwitchHooks;
GameFrameTraceHooks g_gameFrameTraceHooks;
void (*g_sceneRenderSizeHook)();
