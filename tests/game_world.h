#pragma once
// The generated game data made the game-data folder, with the scene and
// description buffers sized as start-up sizes them, the main buffer carved for
// a screen of the given size, and the actor resources loaded. Shared by the
// tests and the fuzz targets; the caller owns the screen.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
#include <sys/stat.h>
#include "data/directories.h"
#include "data/files.h"
#include "data/hqr.h"
#include "data/memory.h"
#include "game/game.h"
#include "render/frame.h"
#include "render/obj3d.h"
#include "render/palette.h"
#include "ui/ui.h"
#include "world/frame.h"
#include "world/scene_palette.h"
#include "tools/fixture/fixture.h"
#include "tests/exit_cleanup.h"
#include "world/world.h"
// The fuzz targets are given the generated game's folder on their command line
// of the compiler; the tests find it with the build's other paths.
#ifndef ZARN_GAMEDATA
#include "tests/test_paths.h"
#endif

struct GameWorld {
    std::string dir;   // the game-data folder, without a trailing '/'
    bool ownsDir = false;
    char savedDir[256] = {};
    std::vector<u8> scene, file3d;
    ObjDataHookFn savedBody = TransFctBody, savedAnim = TransFctAnim;
    // Pointers that the scene palette and the renderers aim into the main
    // buffer; Stop puts back what they were before Start, so that no later
    // test draws through a freed buffer.
    struct Aimed {
        u8 *clutGouraud, *clutFog, *nuances, *palCurrent, *transPal, *pal, *palNormal;
        u8 *blend, *blendCursor, *blendEnd;
    } aimed = {};
    // Flags the game flow sets on its way out (a game over, the credits, the
    // menu): a test that runs such a path must not hand them to the next one.
    struct Flags {
        int fadeMenu, gameInProgress, flagBlackPal;
        s32 flagFade, firstTime;
    } flags = {};

    // True before Start: the game data is a copy of the folder's own in a
    // temporary folder that Stop removes, for a test that changes or damages
    // files in it. Otherwise a test must not write into dir: other tests read
    // the same folder at the same time (Stop fails a run that wrote into it).
    bool ownCopy = false;

    // dataDir: a generated folder to use as it is; empty uses the build's
    // generated game (written once per build), or one written into a temporary
    // folder where the build has none. isolate puts each main-buffer region
    // in a block of its own, so that ASan sees overruns (benchmarks leave it
    // out). False with the reason in err.
    bool Start(u32 screenW, u32 screenH, std::string* err, const std::string& dataDir = "", bool isolate = true) {
        flags = {FadeMenu, GameInProgress, FlagBlackPal, FlagFade, FirstTime};
        const std::string shared = dataDir.empty() ? SharedGameData() : dataDir;
        if (shared.empty() || ownCopy) {
            char tmpl[] = "/tmp/zarn_scene_XXXXXX";
            if (!mkdtemp(tmpl)) return *err = "no temporary folder", false;
            dir = tmpl;
            ownsDir = true;
            exitcleanup::RemoveAtExit(dir);
            if (shared.empty()) {
                if (!fixture::WriteGameData(dir, err)) return false;
            } else {
                std::error_code ec;
                std::filesystem::copy(shared, dir, std::filesystem::copy_options::recursive, ec);
                if (ec) return *err = "cannot copy " + shared + ": " + ec.message(), false;
            }
        } else {
            dir = shared.back() == '/' ? shared.substr(0, shared.size() - 1) : shared;
            if (dataDir.empty()) sharedState = FolderState(dir);
        }
        memcpy(savedDir, directoriesResDir, sizeof savedDir);
        aimed = {PtrCLUTGouraud, PtrCLUTFog, PtrNuances, PtrPalCurrent, PtrTransPal, PtrPal, PtrPalNormal,
                 Lib3DBufferAnim, PtrLib3DBufferAnim, EndLib3DBufferAnim};
        snprintf(directoriesResDir, sizeof directoriesResDir, "%s/", dir.c_str());
        AdjustHQRMem();
        if (isolate) setenv("ZARN_DBG_ISOLATE", "1", 1);
        SetMainBufferScreenRows(screenW, screenH);
        InitMainBuffer();
        unsetenv("ZARN_DBG_ISOLATE");

        u8 largest[4 + kHqrSlack];
        if (Load_HQR((dir + "/scene.hqr").c_str(), largest, sizeof largest, 0) != 4u)
            return *err = "scene.hqr entry 0", false;
        PtrSceneMem = kHqrSlack + (largest[0] | largest[1] << 8 | largest[2] << 16);
        const u32 descSize = HQF_Init((dir + "/ress.hqr").c_str(), 44);
        HQF_LoadClose(nullptr, 0);
        BufferFile3DMem = descSize + kHqrSlack;
        scene.assign(PtrSceneMem, 0);
        file3d.assign(BufferFile3DMem, 0);
        PtrScene = scene.data();
        BufferFile3D = file3d.data();

        LoadActorResources();
        // No checkpoint of another test's game: its cube may be one this
        // game does not have, and a clover would travel there.
        ValideCube = -1;
        SizeOfBufferValidePos = 0;
        // Nor the way into a scene another test's game took last: the first
        // frame after it would save "autosave.zrn" for a scene change.
        FlagChgCube = 0;
        FlagBlackPal = 1;   // nothing to fade
        FlagLoadGame = 0;
        LastCubeMode = 0;
        return true;
    }
    void Stop() {
        HQR_Free_Ressource(HQR_Anims);
        HQR_Free_Ressource(HQR_Bodys);
        HQR_Anims = HQR_Bodys = nullptr;
        for (u8** p : {&PtrZvExtra, &PtrZvExtraRaw, &PtrZvAnim3DS, &ListAnim3DS}) {
            NormFree(*p);
            *p = nullptr;
        }
        TransFctBody = savedBody, TransFctAnim = savedAnim;
        PtrScene = BufferFile3D = nullptr;
        SizeOfBufferFile3D = 0;
        InstallWorldHooks(0);
        Grid_Clear();
        FreeMainBuffer();
        PtrCLUTGouraud = aimed.clutGouraud, PtrCLUTFog = aimed.clutFog, PtrNuances = aimed.nuances;
        PtrPalCurrent = aimed.palCurrent, PtrTransPal = aimed.transPal;
        PtrPal = aimed.pal, PtrPalNormal = aimed.palNormal;
        LastIdxPalette = -1;   // the set those pointed into is gone: the next scene loads it again
        // The blend buffer of its own (no main buffer given) stays: it is not freed.
        if (Lib3DBufferAnim != MallocBuffer)
            Lib3DBufferAnim = aimed.blend, PtrLib3DBufferAnim = aimed.blendCursor, EndLib3DBufferAnim = aimed.blendEnd;
        FadeMenu = flags.fadeMenu, GameInProgress = flags.gameInProgress, FlagBlackPal = flags.flagBlackPal;
        FlagFade = flags.flagFade, FirstTime = flags.firstTime;
        NumCube = -1;
        CubeMode = 0;
        memcpy(directoriesResDir, savedDir, sizeof savedDir);
        if (ownsDir) {
            std::filesystem::remove_all(dir);
            exitcleanup::Forget(dir);
        }
        ownsDir = false;
        if (!scratch.empty()) {
            std::filesystem::remove_all(scratch);
            exitcleanup::Forget(scratch);
        }
        scratch.clear();
        if (!sharedState.empty() && FolderState(dir) != sharedState) {
            fprintf(stderr, "GameWorld: the test changed the shared game data in %s; set ownCopy for a copy\n",
                    dir.c_str());
            abort();
        }
        sharedState.clear();
    }

    // A folder of the test's own for what it writes (captures, a user folder),
    // made on first use and removed by Stop.
    const std::string& Scratch() {
        if (scratch.empty()) {
            char tmpl[] = "/tmp/zarn_out_XXXXXX";
            if (mkdtemp(tmpl)) scratch = tmpl;
            exitcleanup::RemoveAtExit(scratch);
        }
        return scratch;
    }

    // The generated game the build writes for the tests, or empty.
    static std::string SharedGameData() {
#ifdef ZARN_GAMEDATA
        if (std::filesystem::is_regular_file(std::string(ZARN_GAMEDATA) + "/ZARN.HQR")) return ZARN_GAMEDATA;
#endif
        return "";
    }

private:
    // Every name below the folder with its size and time of change: a write,
    // a removal or a rename inside it changes the text.
    static std::string FolderState(const std::string& folder) {
        std::string out;
        std::error_code ec;
        for (const auto& e : std::filesystem::recursive_directory_iterator(folder, ec)) {
            struct stat st;
            if (stat(e.path().c_str(), &st) != 0) continue;
            out += e.path().string() + " " + std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
                   std::to_string(st.st_mtim.tv_nsec) + "\n";
        }
        struct stat st;
        if (stat(folder.c_str(), &st) == 0)
            out += std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + "\n";
        return out;
    }
    std::string sharedState, scratch;
};
