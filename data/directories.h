#pragma once
// The user directory and the game-data directory, each with a trailing '/'.

extern char directoriesUserDir[256];
extern char directoriesResDir[256];
