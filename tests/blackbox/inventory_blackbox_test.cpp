// The inventory screen under --headless, driven by keys as a player presses
// them: its own key opens it, and each way out closes it, so the run goes on
// to its tick budget instead of waiting in the screen for ever.
#include "tests/blackbox.h"

using namespace blackbox;

namespace {

long Number(const std::string& dump, const std::string& key) {
    const size_t at = dump.find("\"" + key + "\": ");
    return at == std::string::npos ? -99999 : std::strtol(dump.c_str() + at + key.size() + 4, nullptr, 10);
}

}  // namespace

TEST(InventoryBlackBox, APlayerOpensItWithItsKeyAndEveryWayOutClosesIt) {
    Sandbox box;
    box.MakeGameData("game");
    // The holomap a new game holds (item 0) sits in slot 0, where the
    // selection starts, the ball (item 1) in slot 1, slot 2 is empty. The
    // inventory key (left Shift, 225) is held for two polls from the next
    // one; the keys inside come after the screen's opening polls.
    struct Case {
        const char* name;
        std::string keys;
        bool used;       // the ball was used: the house's script sets game variable 61
        size_t holomaps = 0;   // the holomap opened (and, with no one to look at it, closed)
    };
    const Case cases[] = {
        {"escape", "key esc 2 20", false},
        {"the menu key", "key menus 2 20", false},
        {"the inventory key again", "key 225 2 20", false},
        {"down, then enter uses the ball", "key down 2 20; key enter 2 40", true},
        // The keys still to come keep the globe open for the player: Escape leaves it.
        {"enter on the holomap opens it, escape leaves it", "key enter 2 20; key esc 2 60", false, 1},
        {"enter on an empty slot is refused, escape leaves", "key down 2 20; key down 2 30; key enter 2 40; key esc 2 50",
         false},
        // Held on, the key that opened the screen neither closes it nor stops a choice.
        {"the opening key held on", "key 225 40 0; key down 2 50; key enter 2 70", true},
    };
    for (const Case& c : cases) {
        Result r = box.Run({"--game-dir", box.Path("game"), "--headless", "--fixed-dt", "20", "--verbose", "--exec",
                            "skipmodals 1; give 1", "--exec-at", "10", "key 225 2 0; " + c.keys, "--tick", "60",
                            "--dump-state", "end.json", "--exit"});
        ASSERT_EQ(r.status, 0) << c.name << "\n" << r.err;
        EXPECT_EQ(Count(r.err, "modal: MenuInventory (tempo=0"), 1u) << c.name;
        EXPECT_EQ(Count(r.err, "modal: HoloMap"), c.holomaps) << c.name;
        const std::string dump = Slurp(box.Path("end.json"));
        EXPECT_EQ(Number(dump, "tick"), 60) << c.name;
        const std::string vars = dump.substr(dump.find("\"vars\": "));
        EXPECT_EQ(vars.substr(0, vars.find('\n')).find("\"61\": 1") != std::string::npos, c.used) << c.name;
    }
}
