// What a configuration write puts over the file as it stands.
#include "data/config_merge.h"
#include "data/config.h"
#include <map>
#include <optional>

namespace {
struct Baseline {
    bool taken = false;
    std::map<std::string, std::string> run;                   // the run's values when read
    std::map<std::string, std::optional<std::string>> file;   // what the file held (nullopt: no such key)
};
Baseline s_baseline;
std::string s_loadedText;

// The value key has in the current buffer, or nullopt.
std::optional<std::string> InBuffer(const std::string& key) {
    if (!ReadBufferString(key.c_str())) return std::nullopt;
    return std::string(DefString, (size_t)LenDefString);
}
}  // namespace

void ConfigMerge_KeepLoadedText(const char* text, size_t n) {
    s_loadedText.assign(text ? text : "", text ? n : 0);
}

void ConfigMerge_TakeBaseline(const std::vector<ConfigOwnedValue>& owned) {
    s_baseline = {};
    // The loaded text is looked up as a buffer of its own; the current one is
    // given back untouched.
    DefFileBufferState saved;
    DefFileBufferSaveState(&saved);
    std::vector<char> scratch(s_loadedText.size() + 8);
    const bool loaded = DefFileBufferInitText(saved.fileName, s_loadedText.data(), (u32)s_loadedText.size(),
                                              scratch.data(), (s32)scratch.size());
    for (const ConfigOwnedValue& o : owned) {
        s_baseline.run[o.key] = o.value;
        s_baseline.file[o.key] = loaded ? InBuffer(o.key) : std::nullopt;
    }
    DefFileBufferRestoreState(&saved);
    s_loadedText.clear();
    s_loadedText.shrink_to_fit();
    s_baseline.taken = true;
}

void ConfigMerge_DropBaseline() {
    s_baseline = {};
    s_loadedText.clear();
}

bool ConfigMerge_HasBaseline() { return s_baseline.taken; }

std::vector<bool> ConfigMerge_Choose(const std::vector<ConfigOwnedValue>& owned) {
    std::vector<bool> write(owned.size(), true);
    // No file (or an empty one) holds nothing of anyone's: it is written whole.
    if (!s_baseline.taken || !OrgPtrDef || EndPtrDef == OrgPtrDef) return write;
    for (size_t i = 0; i < owned.size(); i++) {
        const ConfigOwnedValue& o = owned[i];
        const auto run = s_baseline.run.find(o.key);
        const bool changed = o.setThisRun || run == s_baseline.run.end() || run->second != o.value;
        if (changed) continue;
        const auto known = s_baseline.file.find(o.key);
        write[i] = known != s_baseline.file.end() && known->second == InBuffer(o.key);
    }
    return write;
}

void ConfigMerge_Written(const std::vector<ConfigOwnedValue>& owned, const std::vector<bool>& written) {
    if (!s_baseline.taken) return;
    for (size_t i = 0; i < owned.size() && i < written.size(); i++)
        if (written[i]) s_baseline.file[owned[i].key] = InBuffer(owned[i].key);
}
