// Saved games: a save file is read the ways the program reads one. Its
// player name is listed (the save list and the console's "listsaves"), and
// it is loaded as the start of a game: header, unpacking, the game context
// applied to the scene it names, and one frame drawn with what the save
// brought back (overlays, rain, particle flows).
// Input: the save file's bytes.
#include "tests/fuzz/fuzz.h"
#include "tests/fuzz/fuzz_game.h"

#include "data/settings_vars.h"
#include "devtools/devtools.h"
#include "game/savefile.h"
#include "game/savenames.h"
#include "app/boot.h"
#include "world/world.h"

#include <vector>

namespace {

std::string SavePath() { return fuzz::ScratchDir() + "/user/save/fuzz.zrn"; }

// The checkpoint's buffer, as the program's start-up gives it: saves carry a
// checkpoint and loads read one back into it.
void GiveTheCheckpointABuffer() {
    static std::vector<u8> checkpoint(kValidePosSize);
    BufferValidePos = checkpoint.data();
}

// Writes the current game as a save file of the given kind and returns its bytes.
FuzzBytes SavedGame(u8 version) {
    snprintf(GamePathname, sizeof GamePathname, "%s", SavePath().c_str());
    NumVersion = version;
    if (SaveGame(1) != 1) fuzz::Fail("the generated game does not save");
    return fuzz::ReadAll(SavePath());
}

}  // namespace

int FuzzOneInput(const uint8_t* data, size_t size) {
    if (size > kSaveMaxFile + 4096) return 0;
    fuzz::StartGame();
    fuzz::WriteScratch("user/save/fuzz.zrn", data, size);
    GiveTheCheckpointABuffer();

    char* names[8];
    static char text[8 * (kSaveMaxName + 2)];
    PlayerGameList(names, text, 1);
    Console_EnsureRegistered();
    Console_Execute("listsaves");

    // A new game in scene 0, then the save loaded over it.
    NbObjets = 0;
    InitGame(1);
    ChangeCube();
    snprintf(GamePathname, sizeof GamePathname, "%s", SavePath().c_str());
    if (InitGame(-1)) {
        ChangeCube();
        // The load's clock pause ends once, as the game loop ends it.
        if (TakeLoadPause()) RestoreTimer();
        AffScene(1);
    }
    FlagLoadGame = 0;
    NewCube = -1;
    return 0;
}

std::vector<FuzzBytes> FuzzSeeds() {
    fuzz::StartGame();
    std::vector<FuzzBytes> seeds;
    GiveTheCheckpointABuffer();
    NbObjets = 0;
    InitGame(1);
    ChangeCube();
    seeds.push_back(SavedGame(kSaveVersion | kSavePacked));
    seeds.push_back(SavedGame(kSaveVersion));
    // A game moved on: another scene, variables and an actor changed.
    NewCube = 1;
    ChangeCube();
    ListVarGame[7] = -5;
    ListVarCube[3] = 200;
    if (NbObjets > 0) ListObjet[0].Obj.X += 333;
    seeds.push_back(SavedGame(kSaveVersion | kSavePacked));
    // Saved off safe ground: the checkpoint rides at the end of the file.
    if (NbObjets > 0) {
        ValideHero = ListObjet[0];
        SaveValidePos();
        ValidePos = 0;
        seeds.push_back(SavedGame(kSaveVersion));
        ValidePos = 1;
    }
    // Overlays (a text over an actor, a number, a spell of rain), a running
    // particle flow: the records a load hands to the frame.
    static std::vector<u8> flowDescriptions(TabPartFlowMem);
    TabPartFlow = flowDescriptions.data();
    InitPartFlow();
    NewCube = 0;
    ChangeCube();
    InitIncrustDisp(INCRUST_TEXT, 1, 0, 0, 1, 1, 5);
    InitIncrustDisp(INCRUST_NUM, 7, 100, 100, 15, 0, 5);
    InitIncrustDisp(INCRUST_RAIN_END, 0, 0, 0, 0, 0, 20);
    FlagRain = 1;
    if (SizeOfTabPartFlow) CreateParticleFlow(0, 2048, 512, 2048, 0, 0);
    AnimAllFlow();
    seeds.push_back(SavedGame(kSaveVersion));
    ClearIncrustDisp();
    ClearPartFlows();
    FlagRain = 0;
    NumVersion = kSaveVersion | kSavePacked;
    return seeds;
}
