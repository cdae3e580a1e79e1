// What audio and video read of the folders above them, through the hooks
// those folders connect.
#include "media/media.h"

MediaGameHooks g_mediaGameHooks;

int Media_GameVar(int n) { return g_mediaGameHooks.gameVar ? g_mediaGameHooks.gameVar(n) : 0; }
