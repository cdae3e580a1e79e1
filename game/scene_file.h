#pragma once
// Scene loading: entry scene + 1 of "scene.hqr" into PtrScene, decoded into
// the scene's tables and settings.
#include <cstddef>
#include "game/game.h"

extern u8* PtrSce;          // where the decoder stopped reading
extern u32 SizeOfScene;     // bytes of the loaded entry

// Decodes a scene entry of size bytes at data (which must stay alive: the
// programs run in place). The whole entry is checked first; a damaged one
// changes nothing and gives false with "scene N: ..." in why. pump, when not
// null, runs after every actor record.
bool DecodeScene(s32 scene, u8* data, u32 size, void (*pump)(), char* why, size_t whySize);

// Reads and decodes scene `scene`, fades the old one out, chooses the palette
// and installs the scene kind's world hooks. A missing, oversized or damaged
// entry ends the run through TheEndCheckFile.
void LoadScene(s32 scene);
// Whether the game data's "scene.hqr" holds a non-empty entry for the scene.
bool SceneExists(s32 scene);
// The count of scenes in the game data's "scene.hqr" (its entries less the
// leading size entry and the empty last one), -1 when it cannot be read.
int SceneCount();
// Where scene `scene` lies on the island's map: true with its map cell in
// *x, *y when it is an exterior scene of the current island next to (or at)
// the current one; false (and 0, 0) otherwise. Reads only that scene's entry;
// a number outside the scenes is logged and gives false.
bool LoadSceneCubeXY(s32 scene, s32* x, s32* y);
