// The generated game's screens read as a player reads them: the pictures the
// built program writes (a dialogue page captured by the console's "ui dialog",
// the island's frame by --screenshot) are looked at pixel by pixel, the way a
// person sees words and a sky, not through the engine's own state.
#include <algorithm>
#include <string>
#include <vector>

#include "tests/blackbox.h"
#include "tests/picture.h"

using namespace blackbox;

namespace {

// A span of columns: where it starts and how many columns it spans.
struct Span {
    int x, n;
};

// The ink of one text line on a black background: for each column of
// [x0, x1), whether a pixel of rows [y0, y1) is lit. The runs of ink and the
// blank runs between them (the gaps a reader sees).
struct Line {
    std::vector<Span> ink, gaps;
};
Line ReadLine(const Picture& p, int x0, int x1, int y0, int y1) {
    std::vector<bool> lit((size_t)(x1 - x0), false);
    for (int x = x0; x < x1; x++)
        for (int y = y0; y < y1; y++) {
            const unsigned char* c = p.At(x, y);
            if (std::max({c[0], c[1], c[2]}) > 48) lit[(size_t)(x - x0)] = true;
        }
    Line l;
    for (int x = x0; x < x1;) {
        const bool on = lit[(size_t)(x - x0)];
        int e = x;
        while (e < x1 && lit[(size_t)(e - x0)] == on) e++;
        if (on) l.ink.push_back({x, e - x});
        else if (!l.ink.empty() && e < x1) l.gaps.push_back({x, e - x});
        x = e;
    }
    return l;
}

// The words a reader makes of a line: the ink split at its `words` - 1
// widest gaps. Empty when those gaps do not stand out: each of them must be
// wider by `margin` than every other gap of the line.
std::vector<Span> Words(const Line& l, size_t words, int margin) {
    if (l.ink.empty() || words == 0 || l.gaps.size() < words - 1) return {};
    std::vector<Span> byWidth = l.gaps;
    std::stable_sort(byWidth.begin(), byWidth.end(), [](const Span& a, const Span& b) { return a.n > b.n; });
    if (words - 1 < byWidth.size() && words > 1 && byWidth[words - 2].n < byWidth[words - 1].n + margin) return {};
    std::vector<int> cuts;
    for (size_t i = 0; i + 1 < words; i++) cuts.push_back(byWidth[i].x);
    std::sort(cuts.begin(), cuts.end());
    std::vector<Span> out;
    int start = l.ink.front().x;
    for (int cut : cuts) {
        out.push_back({start, cut - start});
        const auto next = std::find_if(l.ink.begin(), l.ink.end(), [&](const Span& r) { return r.x > cut; });
        start = next->x;
    }
    out.push_back({start, l.ink.back().x + l.ink.back().n - start});
    return out;
}

}  // namespace

// A dialogue page on a black background, as the villager says it: the gaps
// between words are plainly wider than the gaps between letters, so the line
// falls into its words, and a mark held to its word by the texts' narrow
// non-breaking space ("Bonjour !", "me ?", the quotes around "closed") stands
// against it, closer than the next word.
TEST(ScreenReading, DialoguePagesReadAsWords) {
    struct Case {
        int text;
        size_t words;   // on the page's first line
        int marks;      // held marks: gaps narrower than a word's, wider than a letter's
    };
    // Text 10's first page: Bonjour ! The cafe is " closed " today. (its
    // second page follows a page break); text 11: Will you help me ?
    const Case cases[] = {{10, 6, 3}, {11, 4, 1}};
    Sandbox box;
    box.MakeGameData("game");
    std::string cmds;
    for (const Case& c : cases)
        cmds += (cmds.empty() ? "" : ";") + std::string("ui --black-bg dialog ") + std::to_string(c.text) + " " +
                box.Path("page" + std::to_string(c.text) + ".png");
    const Result r = box.Run({"--game-dir", box.Path("game"), "--headless", "--fixed-dt", "20", "--tick", "8",
                              "--exec-at", "3", cmds, "--exit"});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const Case& c : cases) {
        SCOPED_TRACE("text " + std::to_string(c.text));
        const Picture p = ReadPng(box.Path("page" + std::to_string(c.text) + ".png"));
        ASSERT_EQ(p.w, 640);
        ASSERT_EQ(p.h, 480);
        // The normal window at 640x480 spans 8..631 by 342..471; its first
        // line's letters stand 36 rows high from (16, 350).
        const Line l = ReadLine(p, 12, 628, 350, 386);
        ASSERT_FALSE(l.ink.empty()) << "no text on the first line";
        std::string gaps;
        for (const Span& g : l.gaps) gaps += std::to_string(g.n) + " ";
        SCOPED_TRACE("gaps: " + gaps);
        const std::vector<Span> words = Words(l, c.words, 3);
        ASSERT_EQ(words.size(), c.words) << "the line does not fall into its words";
        int wordGap = 1 << 30;
        std::vector<Span> byWidth = l.gaps;
        std::sort(byWidth.begin(), byWidth.end(), [](const Span& a, const Span& b) { return a.n > b.n; });
        for (size_t i = 0; i + 1 < c.words; i++) wordGap = std::min(wordGap, byWidth[i].n);
        // Inside the words: the letters' gaps, and the held marks' a little wider.
        std::vector<int> inside;
        for (size_t i = c.words - 1; i < byWidth.size(); i++) inside.push_back(byWidth[i].n);
        ASSERT_GE(inside.size(), (size_t)c.marks);
        for (int k = 0; k < c.marks; k++) EXPECT_LT(inside[(size_t)k], wordGap - 2) << "a mark stands apart";
    }
}

// The island's sky is a sky at every size: above the horizon the frame is a
// light blue (blue the strongest, well above red), never the red of the
// palette's second ramp that the clear colour once fell on.
TEST(ScreenReading, TheIslandSkyIsASkyAtEverySize) {
    struct Case {
        const char* size;
        int rows;   // rows from the top that lie above the horizon
    };
    const Case cases[] = {{"640x480", 12}, {"896x720", 120}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        Sandbox box;
        box.MakeGameData("game");
        // Past tick 150 (3 s of game time): the holomap's icon that entering
        // the island shows at the upper left has gone again.
        const Result r = box.Run({"--game-dir", box.Path("game"), "--headless", "--fixed-dt", "20", "--tick", "200",
                                  "--resolution", c.size, "--exec", "cube 2", "--screenshot", box.Path("island.png"),
                                  "--exit"});
        ASSERT_EQ(r.status, 0) << r.err;
        const Picture p = ReadPng(box.Path("island.png"));
        ASSERT_GT(p.w, 0);
        int notSky = 0, firstX = -1, firstY = -1;
        for (int y = 0; y < c.rows; y++)
            for (int x = 0; x < p.w; x++) {
                const unsigned char* px = p.At(x, y);
                const bool sky = px[2] >= 180 && px[2] >= px[1] && px[2] >= px[0] + 60;
                if (!sky && notSky++ == 0) firstX = x, firstY = y;
            }
        EXPECT_EQ(notSky, 0) << "not sky at " << firstX << "," << firstY;
    }
}

// After the pause (P, then any key) the bottom-left corner where "Pause" was
// written shows the scene again: no white pixel of the label is left there.
TEST(ScreenReading, NothingOfThePauseLabelStaysAfterThePause) {
    Sandbox box;
    box.MakeGameData("game");
    const Result r = box.Run({"--game-dir", box.Path("game"), "--headless", "--fixed-dt", "20", "--tick", "20",
                              "--exec-at", "3", "key 19 2 0;key space 2 20", "--screenshot", box.Path("after.png"),
                              "--exit"});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_NE(r.out.find("[control] key: scancode 19 for 2 poll(s)"), std::string::npos) << r.out;
    const Picture p = ReadPng(box.Path("after.png"));
    ASSERT_EQ(p.h, 480);
    int white = 0, firstX = -1;
    for (int y = 479 - 40; y < 480; y++)
        for (int x = 0; x < 200; x++) {
            const unsigned char* c = p.At(x, y);
            if (c[0] == 255 && c[1] == 255 && c[2] == 255 && white++ == 0) firstX = x;
        }
    EXPECT_EQ(white, 0) << "the label's pixels from x " << firstX;
}
