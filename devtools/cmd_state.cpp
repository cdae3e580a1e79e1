// Console verbs that show and change the running game: the hero, items,
// variables, zones, and the switches of the diagnostic traces.
#include "devtools/commands.h"
#include "devtools/devtools.h"
#include "game/game.h"
#include "game/life.h"
#include "ui/ui.h"
#include "platform/timer.h"
#include <cstdio>
#include <cstring>
#include <strings.h>

// Prints and overwrites live game state for typed console verbs. The handlers parse their words,
// write straight into the game's globals and print the value read back or passed on, so what
// appears is what the game now holds. ListVarGame is the common ground: give stores counts there,
// vargame edits single slots, flags and status read it, and kItems supplies the names. give and
// teleport also call game routines, so their checks have to pass before anything is changed.
s32 DbgObjTraceObj = -1;
// A plain 0 or 1 switch, unlike DbgObjTraceObj, where 0 is a real object and off has to be -1.
s32 DbgCubeTrace;

namespace {

// num is the item's slot in ListVarGame and, for 0 to 39, its index in TabInv too. countable
// decides whether give accepts a count.
struct Item {
    const char* name;
    int num;
    bool countable;
};
// Row order matters where a number repeats, because ItemByNumber returns the first match. Numbers
// 0 to 39 all have a row, which lets cmd_give look up a typed number in that range without a null
// check.
const Item kItems[] = {
    {"holomap", 0, false},       {"magicball", 1, false},      {"darts", 2, true},           {"kirbazuball", 3, false},
    {"tunic", 4, false},         {"pearl", 5, false},          {"pyramidkey", 6, false},     {"steeringwheel", 7, false},
    {"money", 8, true},          {"pistol", 9, false},         {"sword", 10, false},         {"glove", 11, false},
    {"protopack", 12, false},    {"ferryticket", 13, false},   {"penguin", 14, true},        {"gazogem", 15, false},
    {"halfmedallion", 16, false}, {"gallicacid", 17, false},   {"song", 18, false},          {"thunderring", 19, false},
    {"umbrella", 20, false},     {"gem", 21, true},            {"conch", 22, false},         {"blowgun", 23, false},
    {"routedisc", 24, false},    {"vmfviewer", 24, false},     {"lucitart", 25, false},      {"radio", 26, false},
    {"flower", 27, false},       {"slate", 28, false},         {"translator", 29, false},    {"diploma", 30, false},
    {"knartakey", 31, false},    {"supkey", 32, false},        {"mosquikey", 33, false},     {"blafardkey", 34, false},
    {"queenkey", 35, false},     {"pickaxe", 36, false},       {"bourgmestrekey", 37, false}, {"bourgmestrenote", 38, false},
    {"protection", 39, false},   {"clover", 251, true},
};
// Lies outside 0..39, so give reaches it by name only and handles it in a branch of its own.
constexpr int kClover = 251;

// The first row of an item number: number 24 has two names and shows as the first.
const Item* ItemByNumber(int num) {
    for (const Item& it : kItems)
        if (it.num == num) return &it;
    return nullptr;
}

// Names of the game variables "flags" shows besides the items.
const char* FlagName(int n) {
    // Items take precedence, so the switch is reached only for slots without a row in kItems.
    if (const Item* it = ItemByNumber(n)) return it->name;
    switch (n) {
    case 40: return "divingsuit";
    case 79: return "celebration";
    case 94: return "dinovoyage";
    case 235: return "vmf1";
    case 236: return "vmf2";
    case 237: return "vmf3";
    case 249: return "scenarsignal";
    case 252: return "vehicletaken";
    case 254: return "esmerplanet";
    // Null tells cmd_flags to leave the slot out, even with "all".
    default: return nullptr;
    }
}

void PrintTrace(const char* verb, s32 value) {
    if (value < 0) Console_Print("%s: off", verb);
    else Console_Print("%s: object %d", verb, value);
}

// Without an argument this only reports. "objtrace 3" stores 3 and "objtrace OFF" stores -1, which
// PrintTrace shows as off, as it does any negative value.
void SwitchTrace(const char* verb, s32* var, int argc, const char** argv) {
    if (argc >= 2) *var = strcasecmp(argv[1], "off") == 0 ? -1 : Console_ParseDecimal(argv[1]);
    PrintTrace(verb, *var);
}

void OnOffSwitch(const char* verb, s32* var, int argc, const char** argv) {
    // The comparison folds any nonzero number to 1, so 7 is stored as 1.
    if (argc >= 2) *var = Console_ParseDecimal(argv[1]) != 0;
    Console_Print("%s: %s", verb, *var ? "ON" : "OFF");
}

}  // namespace

void cmd_status(int, const char**) {
    char line[128];
    snprintf(line, sizeof line, "Island: %d  Cube: %d  Chapter: %d", Island, NumCube, ListVarGame[253]);
    Console_Print("%s", line);
    Console_Print("Obj: %d  Zones: %d  Tracks: %d", NbObjets, NbZones, NbBrickTrack);
    Console_Print("FPS: %d  TimerRefHR: %u", NbFramePerSecond, TimerRefHR);
    // Where the movement code last put the object it moved last.
    Console_Print("Pos: (%d,%d,%d)", Nxw, Nyw, Nzw);
}

// Works in stages: find the item, check the count, check the game state, then write. Bad input is
// therefore reported in any state and leaves the game untouched.
void cmd_give(int argc, const char** argv) {
    if (argc < 2) {
        Console_Print("Usage: give <item> [count]");
        Console_Print("Items:");
        for (const Item& it : kItems) Console_Print("  %s", it.name);
        return;
    }
    if (!argv[1][0]) {
        Console_Print("%s", "Usage: give <item> [count]  (run 'give' with no args to list items)");
        return;
    }
    const Item* item = nullptr;
    for (const Item& it : kItems)
        if (strcasecmp(it.name, argv[1]) == 0) {
            item = &it;
            break;
        }
    s32 num = 0;
    // A number is tried only when no name matched, and must lie in 0..39, so 251 is refused here.
    if (!item && Console_WholeNumber(argv[1], &num) && num >= 0 && num <= 39) item = ItemByNumber(num);
    if (!item) {
        Console_Print("Unknown item. Run 'give' with no args to list valid item names.");
        return;
    }
    // Moves to the first row of the number: "vmfviewer" becomes "routedisc", which is the name the
    // final message shows.
    item = ItemByNumber(item->num);
    s32 count = 1;
    // An empty count word counts as absent and leaves the count at 1.
    if (argc >= 3 && argv[2][0]) {
        if (!item->countable) {
            Console_Print("That item is not countable; omit the count argument.");
            return;
        }
        if (!Console_WholeNumber(argv[2], &count)) {
            Console_Print("Count must be a number.");
            return;
        }
        if (count < 1) {
            Console_Print("Count must be 1 or more.");
            return;
        }
    }
    // Prints its own refusal, so nothing is added here.
    if (!Console_AvailInGameScene_FromState()) return;
    if (Console_IsOpen()) Console_Close();

    // Holds the amount really written, so the last message shows the clamped figure: "give clover
    // 25" reports x10.
    s32 stored = count;
    if (item->num == kClover) {
        stored = count > 10 ? 10 : count;
        NbCloverBox = (s16)stored;
        ListVarGame[kClover] = (s16)stored;
        InitTabIndir();
    } else {
        // Tested before the counters are written, so a refusal leaves them as they were, although
        // the console is already closed.
        if (TabInv[item->num].Holding > 3) {
            Console_Print("Not available: inventory data for this slot is not valid (not in a normal play state).");
            return;
        }
        // Money does not go into its ListVarGame slot here; the current planet picks which of the
        // two purses is set.
        if (item->num == 8) {
            if (Planet <= 1) NbZlitosPieces = count;
            else NbGoldPieces = count;
        } else {
            // Clamped before the 16-bit cast: 40000 is stored as 32767, where the bare cast would
            // give -25536.
            stored = count > 32767 ? 32767 : count;
            ListVarGame[item->num] = (s16)stored;
        }
        InitTabIndir();
        // The timer is saved and restored around DoFoundObj, so the two calls must stay paired,
        // with no return between them.
        SaveTimer();
        DoFoundObj(item->num);
        RestoreTimer();
    }
    if (item->countable) Console_Print("Gave %s x%d", item->name, stored);
    else Console_Print("Gave %s", item->name);
}

void cmd_teleport(int argc, const char** argv) {
    T_OBJET& hero = ListObjet[0];
    // Tested before the coordinate form because it needs only three words, while coordinates need
    // four.
    if (argc >= 3 && strcasecmp(argv[1], "actor") == 0) {
        const s32 n = Console_ParseDecimal(argv[2]);
        // With 5 objects, 0 to 4 pass. 0 is the hero himself and rebuilds him where he stands.
        if (n < 0 || n >= NbObjets) {
            Console_Print("teleport: actor %d out of range (0..%d)", n, NbObjets - 1);
            return;
        }
        const T_OBJET& a = ListObjet[n];
        // Position comes from the actor, but the heading stays the hero's own.
        RebuildHeroAt(a.Obj.X, a.Obj.Y, a.Obj.Z, hero.Obj.Beta);
        Console_Print("teleport: hero -> actor %d at (%d,%d,%d)", n, hero.Obj.X, hero.Obj.Y, hero.Obj.Z);
        return;
    }
    if (argc < 4) {
        Console_Print("Usage: teleport <x> <y> <z> [beta] | teleport actor <n>");
        return;
    }
    const s32 x = Console_ParseDecimal(argv[1]), y = Console_ParseDecimal(argv[2]), z = Console_ParseDecimal(argv[3]);
    // A typed heading is cut to 16 bits, so 70000 becomes 4464; without one the hero keeps his
    // heading.
    const s32 beta = argc >= 5 ? (s16)Console_ParseDecimal(argv[4]) : hero.Obj.Beta;
    RebuildHeroAt(x, y, z, beta);
    Console_Print("teleport: hero -> (%d,%d,%d) beta=%d", x, y, z, beta);
}

void cmd_varcube(int argc, const char** argv) {
    if (argc < 2) {
        Console_Print("Usage: varcube <n> [value]  (n = 0..%d)", kNbVarCube - 1);
        return;
    }
    const s32 n = Console_ParseDecimal(argv[1]);
    if (n < 0 || n >= kNbVarCube) {
        Console_Print("varcube: index %d out of range (0..%d)", n, kNbVarCube - 1);
        return;
    }
    // Stored as a byte, so 300 becomes 44; the line below prints the stored value and shows the
    // wrap.
    if (argc >= 3) ListVarCube[n] = (u8)Console_ParseDecimal(argv[2]);
    Console_Print("varcube[%d] = %d", n, ListVarCube[n]);
}

void cmd_vargame(int argc, const char** argv) {
    if (argc < 2) {
        Console_Print("Usage: vargame <n> [value]  (n = 0..%d)", kNbVarGame - 1);
        return;
    }
    const s32 n = Console_ParseDecimal(argv[1]);
    if (n < 0 || n >= kNbVarGame) {
        Console_Print("vargame: index %d out of range (0..%d)", n, kNbVarGame - 1);
        return;
    }
    // No clamp here, unlike in give: 40000 wraps to -25536.
    if (argc >= 3) ListVarGame[n] = (s16)Console_ParseDecimal(argv[2]);
    char line[96];
    // Uses item names only: slot 251 shows "(clover)", while slot 79 shows no name although flags
    // has one for it.
    if (const Item* it = ItemByNumber(n))
        snprintf(line, sizeof line, "vargame[%d] = %d (%s)", n, ListVarGame[n], it->name);
    else
        snprintf(line, sizeof line, "vargame[%d] = %d", n, ListVarGame[n]);
    Console_Print("%s", line);
}

void cmd_flags(int argc, const char** argv) {
    const bool all = argc >= 2 && strcasecmp(argv[1], "all") == 0;
    Console_Print("chapter = %d", ListVarGame[253]);
    bool printed = false;
    for (int n = 0; n < kNbVarGame; n++) {
        // Slot 253 is already printed above as the chapter.
        const char* name = n == 253 ? nullptr : FlagName(n);
        if (!name || (!ListVarGame[n] && !all)) continue;
        Console_Print("  [%3d] %-16s %d", n, name, ListVarGame[n]);
        printed = true;
    }
    if (!printed) Console_Print("  (no named flag is set; `flags all` lists the zeros too)");
}

void cmd_behaviour(int argc, const char** argv) {
    if (argc >= 2) {
        const s32 n = Console_ParseDecimal(argv[1]);
        // A refused number still falls through to the last line, which reports the behaviour in
        // force.
        if (n < 0 || n > 13) Console_Print("behaviour: %d out of range (0..%d)", n, 13);
        else SetComportement(n);
    }
    Console_Print("behaviour = %d", Comportement);
}

void cmd_weapon(int argc, const char** argv) {
    if (argc >= 2) Weapon = (u8)Console_ParseDecimal(argv[1]);
    Console_Print("weapon = %d", Weapon);
}

void cmd_zonelist(int argc, const char** argv) {
    if (!ListZone || NbZones <= 0) {
        Console_Print("zonelist: no zones (load a scene first)");
        return;
    }
    const T_OBJET& hero = ListObjet[0];
    const s32 x = hero.Obj.X, y = hero.Obj.Y, z = hero.Obj.Z;
    Console_Print("zonelist: %d zone(s) in cube %d; hero @ (%d,%d,%d) ZoneSce=%d", NbZones, NumCube, x, y, z,
                  hero.ZoneSce);
    // Kept apart from type because 0 is a valid filter, the "cube" zones.
    const bool filtered = argc >= 2;
    const s32 type = filtered ? Console_ParseDecimal(argv[1]) : 0;
    // A negative filter ends after the header line.
    if (filtered && type < 0) return;
    // Indexed by zone type, so the order is fixed; types from 10 up print as "?".
    static const char* const kTypes[] = {"cube", "camera", "scenaric", "grid",  "giver",
                                         "message", "ladder", "escalator", "hit", "rail"};
    for (int i = 0; i < NbZones; i++) {
        const T_ZONE& zn = ListZone[i];
        if (filtered && zn.Type != type) continue;
        char flags[64];
        snprintf(flags, sizeof flags, "%s%s%s%s", zn.Flags & ZONE_INIT_ON ? "init_on " : "",
                 zn.Flags & ZONE_ON ? "on " : "", zn.Flags & ZONE_ACTIVE ? "active " : "",
                 zn.Flags & ZONE_FORCED ? "forced " : "");
        // The upper edge is outside on X and Z but inside on Y: in a box from 0 to 512, x = 512 is
        // out and y = 512 is in.
        const bool inside = zn.XMin <= x && x < zn.XMax && zn.YMin <= y && y <= zn.YMax && zn.ZMin <= z && z < zn.ZMax;
        Console_Print("  [%2d] %-9s Num=%-4d box=(%d,%d,%d)-(%d,%d,%d) info=%d,%d,%d,%d,%d,%d,%d flags=0x%02x %s%s", i,
                      zn.Type < 10 ? kTypes[zn.Type] : "?", zn.Num, zn.XMin, zn.YMin, zn.ZMin, zn.XMax, zn.YMax,
                      zn.ZMax, zn.Info0, zn.Info1, zn.Info2, zn.Info3, zn.Info4, zn.Info5, zn.Info6, zn.Flags, flags,
                      inside ? " <-- HERO" : "");
    }
}

void cmd_lifetrace(int argc, const char** argv) { SwitchTrace("lifetrace", &DbgLifeTraceObj, argc, argv); }
void cmd_objtrace(int argc, const char** argv) { SwitchTrace("objtrace", &DbgObjTraceObj, argc, argv); }
void cmd_cubetrace(int argc, const char** argv) { OnOffSwitch("cubetrace", &DbgCubeTrace, argc, argv); }
void cmd_camtrace(int argc, const char** argv) { OnOffSwitch("camtrace", &DbgCamTrace, argc, argv); }
