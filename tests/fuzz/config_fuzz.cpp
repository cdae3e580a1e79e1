// The configuration file: load, look up, write one key and read it back.
// Writing a key must give that value back and leave every other key's value
// as it was.
#include "tests/fuzz/fuzz.h"

#include <cctype>
#include <cstring>
#include <map>
#include <strings.h>

#include "data/config.h"
#include "data/config_io.h"

namespace {

constexpr s32 kCapacity = 64 * 1024;
char s_buffer[kCapacity];

// Keys the lines of the text seem to define: a plain word before ':' or '='.
std::vector<std::string> CandidateKeys(const u8* data, size_t size) {
    std::vector<std::string> keys;
    size_t i = 0;
    while (i < size && keys.size() < 8) {
        while (i < size && data[i] == ' ') i++;
        size_t start = i;
        while (i < size && (isalnum(data[i]) || data[i] == '_')) i++;
        size_t end = i;
        while (i < size && data[i] == ' ') i++;
        if (end > start && i < size && (data[i] == ':' || data[i] == '='))
            keys.emplace_back(reinterpret_cast<const char*>(data) + start, end - start);
        while (i < size && data[i] >= 32) i++;
        while (i < size && data[i] < 32) i++;
    }
    return keys;
}

}  // namespace

int FuzzOneInput(const uint8_t* data, size_t size) {
    if (size + 3 >= size_t(kCapacity)) return 0;
    const std::string path = fuzz::WriteScratch("zarn.cfg", data, size);
    if (!DefFileBufferInit(path.c_str(), s_buffer, kCapacity)) return 0;

    std::map<std::string, std::string> before;
    for (const std::string& k : CandidateKeys(data, size)) {
        if (!strcasecmp(k.c_str(), "FuzzKey")) continue;
        before[k] = ReadBufferString(k.c_str()) ? std::string(DefString) : std::string("\x01missing");
        DefFileBufferReadValue(k.c_str());
    }
    // A value the format can hold: letters and digits from the input's tail.
    std::string value(1, 'v');
    for (size_t i = size > 12 ? size - 12 : 0; i < size; i++) value += "abcdefghijklmnopqrstuvwxyz0123456789"[data[i] % 36];
    if (!DefFileBufferWriteString("FuzzKey", value.c_str())) return 0;
    if (!ReadBufferString("FuzzKey") || value != DefString) fuzz::Fail("a written value does not read back");
    for (const auto& [k, v] : before) {
        const std::string now = ReadBufferString(k.c_str()) ? std::string(DefString) : std::string("\x01missing");
        if (now != v) fuzz::Fail("writing one key changed another");
    }
    return 0;
}

std::vector<FuzzBytes> FuzzSeeds() {
    std::vector<FuzzBytes> seeds;
    seeds.emplace_back(g_embeddedZarnCfgBytes, g_embeddedZarnCfgBytes + g_embeddedZarnCfgBytesSize);
    const FuzzBytes game = fuzz::ReadAll(fuzz::GameData() + "zarn.cfg");
    if (!game.empty()) seeds.push_back(game);
    const char* small = "Language: English\r\nVersion = 1 ; comment\r\n  FuzzKey:old\r\nSize: 10H\n";
    seeds.emplace_back(small, small + strlen(small));
    return seeds;
}
