/*
 * Loads a cartridge description with expat and builds one emulated chip per chip select. OnStart
 * validates each chip element into a ParseState. Fail keeps the first error with its line number
 * and stops the parse. Only when the whole file parses cleanly does Load open each chip's data
 * file, build the chips and swap them in together. Attach and PowerCycle then pass an observer or
 * a power cycle to each chip in ascending chip-select order, as the map orders them.
 */
#include "Cartridge.h"

#include <expat.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace qvstation {
namespace {

// One validated chip element; data is still the path as written in the file.
struct ChipEntry {
    uint16_t chipSelect = 0;
    const ChipModel* model = nullptr;
    std::string data;
};

// Shared with the expat callbacks through the user-data pointer; parser is kept so Fail can read
// the current line and stop the parse.
struct ParseState {
    XML_Parser parser = nullptr;
    std::vector<ChipEntry> chips;
    std::string error;
};

const char* Attribute(const XML_Char** attributes, const char* name) {
    // expat passes attributes as a null-terminated array of name and value pairs, hence the step
    // of two.
    for (int index = 0; attributes[index] != nullptr; index += 2) {
        if (std::strcmp(attributes[index], name) == 0) {
            return attributes[index + 1];
        }
    }
    return nullptr;
}

bool ParseChipSelect(const char* text, uint16_t& chipSelect) {
    // Only these exact strings pass, so "05" or " 5" is refused; each is one digit, so its first
    // character gives the number.
    static const char* const kValid[] = {"0", "1", "2", "5"};
    for (const char* valid : kValid) {
        if (std::strcmp(text, valid) == 0) {
            chipSelect = static_cast<uint16_t>(valid[0] - '0');
            return true;
        }
    }
    return false;
}

std::string ModelNames() {
    std::string names;
    for (const ChipModel& model : AllChipModels()) {
        names += (names.empty() ? "" : ", ") + model.name;
    }
    return names;
}

void Fail(ParseState& state, const std::string& message) {
    // Only the first message is kept, so later callbacks cannot replace the one that names the
    // first fault.
    if (state.error.empty()) {
        state.error = "line " + std::to_string(XML_GetCurrentLineNumber(state.parser)) + ": " + message;
    }
    // Stopping without resume makes XML_Parse return an error status, whose text Load skips
    // because state.error is already set.
    XML_StopParser(state.parser, XML_FALSE);
}

void OnStart(void* userData, const XML_Char* name, const XML_Char** attributes) {
    auto& state = *static_cast<ParseState*>(userData);
    // Every other element, the cartridge root included, is ignored; the root's name is not
    // checked.
    if (std::strcmp(name, "chip") != 0) {
        return;
    }
    const char* chipSelect = Attribute(attributes, "cs");
    const char* model = Attribute(attributes, "model");
    const char* data = Attribute(attributes, "data");
    ChipEntry entry;
    if (chipSelect == nullptr || !ParseChipSelect(chipSelect, entry.chipSelect)) {
        Fail(state, "chip needs cs=\"0\", \"1\", \"2\" or \"5\"");
        return;
    }
    entry.model = model != nullptr ? FindChipModel(model) : nullptr;
    if (entry.model == nullptr) {
        Fail(state, std::string("unknown chip model \"") + (model ? model : "") + "\"; known: " + ModelNames());
        return;
    }
    if (data == nullptr || *data == '\0') {
        Fail(state, "chip needs a data file");
        return;
    }
    // A second chip on a taken chip select fails here rather than replacing the first.
    for (const ChipEntry& other : state.chips) {
        if (other.chipSelect == entry.chipSelect) {
            Fail(state, "chip select " + std::to_string(entry.chipSelect) + " is given twice");
            return;
        }
    }
    entry.data = data;
    state.chips.push_back(entry);
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    // The folder for relative data paths: "carts/a.xml" gives "carts", "a.xml" gives "." and
    // "/a.xml" keeps the root "/".
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

} // namespace

bool Cartridge::Load(const std::string& path, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot open cartridge file " + path;
        return false;
    }
    std::ostringstream contents;
    contents << file.rdbuf();
    const std::string text = contents.str();

    ParseState state;
    state.parser = XML_ParserCreate(nullptr);
    XML_SetUserData(state.parser, &state);
    XML_SetStartElementHandler(state.parser, OnStart);
    // The whole file goes to expat in one call marked final, so every callback has run when it
    // returns.
    const XML_Status status = XML_Parse(state.parser, text.data(), static_cast<int>(text.size()), XML_TRUE);
    if (status == XML_STATUS_ERROR && state.error.empty()) {
        state.error = "line " + std::to_string(XML_GetCurrentLineNumber(state.parser)) + ": " +
                      XML_ErrorString(XML_GetErrorCode(state.parser));
    }
    XML_ParserFree(state.parser);
    if (!state.error.empty()) {
        error = path + ", " + state.error;
        return false;
    }

    // Chips are built in a local map and moved into m_chips only after all of them open, so a
    // failing Load leaves the earlier chips in place.
    std::map<uint16_t, std::unique_ptr<EmulatedChip>> chips;
    for (const ChipEntry& entry : state.chips) {
        // entry.data is never empty here, because OnStart refuses an empty data attribute;
        // "cs5.bin" named in "carts/a.xml" opens "carts/cs5.bin".
        const std::string dataPath = entry.data[0] == '/' ? entry.data : FolderOf(path) + "/" + entry.data;
        ChipMemory memory;
        // On failure error holds ChipMemory's message, which names the data file, not the
        // cartridge file.
        if (!memory.Open(dataPath, entry.model->size, error)) {
            return false;
        }
        chips[entry.chipSelect] = MakeChip(*entry.model, std::move(memory));
    }
    m_chips = std::move(chips);
    return true;
}

EmulatedChip* Cartridge::ChipAt(uint16_t chipSelect) const {
    const auto found = m_chips.find(chipSelect);
    return found == m_chips.end() ? nullptr : found->second.get();
}

void Cartridge::Attach(ChipObserver* observer) {
    for (auto& [chipSelect, chip] : m_chips) {
        chip->Attach(observer, chipSelect);
    }
}

void Cartridge::PowerCycle() {
    for (auto& [chipSelect, chip] : m_chips) {
        chip->PowerCycle();
    }
}

} // namespace qvstation
