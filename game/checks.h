#pragma once
// Indices taken from scene data or scripts are checked where they are used; a
// bad one makes that one operation do nothing. So that a damaged scene does
// not flood the log, each kind of bad index is reported once per scene.
#include "platform/log.h"

enum BadIndexKind : int { BAD_SCENE = 0, BAD_LIFE, BAD_TRACK, BAD_SETUP, BAD_MOVE, BAD_KINDS };

// Logs the line (a warning) unless this kind was already reported since the
// last scene load.
void GameBadIndex(BadIndexKind kind, const char* fmt, ...) ZARN_PRINTF(2, 3);
// Called when a scene loads: every kind may report again.
void GameResetBadIndexLog();
