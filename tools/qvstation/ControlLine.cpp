/*
 * Turns one text line from the control channel into a ControlCommand. The trimmed line is first
 * matched whole against fixed commands. "record start" takes the rest of the line as a file name.
 * A line starting with "fault" is split into words and dispatched through kFaultForms, whose
 * reader checks and stores the arguments. A known fault with bad arguments yields a command
 * carrying only a usage message.
 */
#include "ControlLine.h"

#include "LineFaults.h"

#include "podlink/protocol/StationProtocol.h"

#include <cctype>
#include <charconv>
#include <vector>

namespace qvstation {
namespace {

ControlCommand Command(ControlAction action) {
    ControlCommand command;
    command.action = action;
    return command;
}

using Words = std::vector<std::string_view>;

// Space, tab, CR and LF all count as blanks, so a line ending in CRLF trims cleanly.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Runs of blanks separate words, so "fault  seed 7" gives three words and no empty ones.
Words Split(std::string_view text) {
    Words words;
    size_t start = 0;
    while (start < text.size()) {
        if (IsBlank(text[start])) {
            ++start;
            continue;
        }
        size_t end = start;
        while (end < text.size() && !IsBlank(text[end])) {
            ++end;
        }
        words.push_back(text.substr(start, end - start));
        start = end;
    }
    return words;
}

template <typename Number>
bool ParseNumber(std::string_view text, Number& value) {
    int base = 10;
    if (text.starts_with("0x") || text.starts_with("0X")) {
        text.remove_prefix(2);
        base = 16;
    }
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return !text.empty() && result.ec == std::errc() && result.ptr == text.data() + text.size();
}

bool ParseBelow(std::string_view text, uint32_t limit, uint32_t& value) {
    // The limit is exclusive: with limit 2 only 0 and 1 pass.
    return ParseNumber(text, value) && value < limit;
}

bool ParseChipSelect(std::string_view text, uint16_t& chipSelect) {
    // The text must be one of the four listed chip selects before it is parsed, so "05" or "0x5"
    // is refused even though ParseNumber would read it.
    return (text == "0" || text == "1" || text == "2" || text == "5") && ParseNumber(text, chipSelect);
}

// "EraseChip" becomes "erase-chip": the wire protocol's command names as
// control lines write them.
std::string ControlName(std::string_view name) {
    std::string text;
    for (const char c : name) {
        if (std::isupper(static_cast<unsigned char>(c)) && !text.empty()) {
            text += '-';
        }
        text += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

bool ParseRequest(std::string_view text, uint8_t& request) {
    // Tries each command code below podlink::kAnswerBit, skipping codes named "?". The match is
    // case-sensitive, so "erase-sector" passes but "Erase-Sector" does not.
    for (unsigned command = 0; command < podlink::kAnswerBit; ++command) {
        const std::string_view name = podlink::StationCommandName(static_cast<uint8_t>(command));
        if (name != "?" && ControlName(name) == text) {
            request = static_cast<uint8_t>(command);
            return true;
        }
    }
    return false;
}

// The arguments after "fault NAME"; each reader is true when they are
// acceptable.
using FaultReader = bool (*)(const Words& arguments, ControlCommand& command);

bool ReadCount(const Words& arguments, ControlCommand& command) {
    return arguments.size() == 1 && ParseNumber(arguments[0], command.value);
}

bool ReadStuckLine(const Words& arguments, ControlCommand& command, uint32_t lines) {
    // Takes CS, a line below the given count, and the level the line is stuck at, 0 or 1.
    return arguments.size() == 3 && ParseChipSelect(arguments[0], command.chipSelect) &&
           ParseBelow(arguments[1], lines, command.line) && ParseBelow(arguments[2], 2, command.other);
}

bool ReadAddressStuck(const Words& arguments, ControlCommand& command) {
    return ReadStuckLine(arguments, command, LineFaults::kAddressLines);
}

bool ReadDataStuck(const Words& arguments, ControlCommand& command) {
    return ReadStuckLine(arguments, command, LineFaults::kDataLines);
}

bool ReadAddressShort(const Words& arguments, ControlCommand& command) {
    // A line cannot be shorted to itself, so the two lines must differ.
    return arguments.size() == 3 && ParseChipSelect(arguments[0], command.chipSelect) &&
           ParseBelow(arguments[1], LineFaults::kAddressLines, command.line) &&
           ParseBelow(arguments[2], LineFaults::kAddressLines, command.other) && command.line != command.other;
}

bool ReadEraseLeaves(const Words& arguments, ControlCommand& command) {
    // N must be 1 to 4096. The optional address goes into a local first and is copied only when
    // given, so without it command.address keeps its default.
    if (arguments.size() < 2 || arguments.size() > 3 || !ParseChipSelect(arguments[0], command.chipSelect) ||
        !ParseNumber(arguments[1], command.value) || command.value == 0 || command.value > 4096) {
        return false;
    }
    uint32_t address = 0;
    if (arguments.size() == 3 && !ParseNumber(arguments[2], address)) {
        return false;
    }
    if (arguments.size() == 3) {
        command.address = address;
    }
    return true;
}

bool ReadStatus(const Words& arguments, ControlCommand& command) {
    if (arguments.size() < 2 || arguments.size() > 3 || !ParseRequest(arguments[0], command.request) ||
        !ParseNumber(arguments[1], command.status)) {
        return false;
    }
    // A COUNT, when given, must be above zero.
    return arguments.size() == 2 || (ParseNumber(arguments[2], command.value) && command.value > 0);
}

bool ReadRangeLie(const Words& arguments, ControlCommand& command) {
    uint32_t address = 0;
    // 0x400000 is 4 MiB, the size of the largest models in the chip table.
    if (arguments.size() < 2 || arguments.size() > 3 || !ParseChipSelect(arguments[0], command.chipSelect) ||
        !ParseNumber(arguments[1], address) || address >= 0x400000) {
        return false;
    }
    command.address = address;
    return arguments.size() == 2 || (ParseNumber(arguments[2], command.value) && command.value > 0);
}

struct FaultForm {
    std::string_view name;
    ControlAction action;
    FaultReader read;
    std::string_view usage;
};

// Each row pairs a fault name with its action, the reader for its arguments and the usage text
// shown when that reader refuses them.
constexpr FaultForm kFaultForms[] = {
    {"seed", ControlAction::FaultSeed, ReadCount, "fault seed N"},
    {"lose-writes", ControlAction::FaultLoseWrites, ReadCount, "fault lose-writes N"},
    {"flip-reads", ControlAction::FaultFlipReads, ReadCount, "fault flip-reads N"},
    {"address-stuck", ControlAction::FaultAddressStuck, ReadAddressStuck,
     "fault address-stuck CS LINE 0|1 (CS 0, 1, 2 or 5; LINE 0 to 23)"},
    {"address-short", ControlAction::FaultAddressShort, ReadAddressShort,
     "fault address-short CS LINE1 LINE2 (two different lines, 0 to 23)"},
    {"data-stuck", ControlAction::FaultDataStuck, ReadDataStuck, "fault data-stuck CS BIT 0|1 (BIT 0 to 7)"},
    {"erase-leaves", ControlAction::FaultEraseLeaves, ReadEraseLeaves,
     "fault erase-leaves CS N [ADDRESS] (N 1 to 4096)"},
    {"status", ControlAction::FaultStatus, ReadStatus,
     "fault status REQUEST STATUS [COUNT] (REQUEST as erase-sector, range-check, ...)"},
    {"range-check-lie", ControlAction::FaultRangeLie, ReadRangeLie,
     "fault range-check-lie CS ADDRESS [COUNT] (ADDRESS a chip offset below 0x400000)"},
};

ControlCommand ParseFault(const Words& words) {
    ControlCommand command;
    for (const FaultForm& form : kFaultForms) {
        // The caller guarantees at least two words, so words[1] is the fault name.
        if (words[1] != form.name) {
            continue;
        }
        // The reader sees only the words after "fault NAME".
        if (form.read(Words(words.begin() + 2, words.end()), command)) {
            command.action = form.action;
        } else {
            // Reset so fields a reader filled before failing do not survive beside the usage
            // message.
            command = ControlCommand{};
            command.error = "usage: " + std::string(form.usage);
        }
        return command;
    }
    // An unknown fault name gives a default-constructed command.
    return command;
}

} // namespace

ControlCommand ParseControlLine(std::string_view line) {
    struct Plain {
        std::string_view text;
        ControlAction action;
    };
    static constexpr Plain kPlain[] = {
        {"pull", ControlAction::Pull},
        {"insert", ControlAction::Insert},
        {"power low", ControlAction::PowerLow},
        {"power ok", ControlAction::PowerOk},
        {"unplug", ControlAction::Unplug},
        {"plug", ControlAction::Plug},
        {"status", ControlAction::Status},
        {"timing", ControlAction::Timing},
        {"quit", ControlAction::Quit},
        {"fault none", ControlAction::FaultNone},
        {"record stop", ControlAction::RecordStop},
    };
    // Fixed commands must equal the trimmed line exactly, so "power  low" with two blanks is not
    // recognised.
    line = Trim(line);
    for (const Plain& plain : kPlain) {
        if (line == plain.text) {
            return Command(plain.action);
        }
    }
    // A file name may hold blanks: it is the rest of the line.
    constexpr std::string_view kRecordStart = "record start";
    // The blank check keeps "record started" from matching. Inner blanks of the name are kept, so
    // "record start  my run.txt " gives "my run.txt".
    if (line.starts_with(kRecordStart) && (line.size() == kRecordStart.size() || IsBlank(line[kRecordStart.size()]))) {
        ControlCommand command = Command(ControlAction::RecordStart);
        command.path = Trim(line.substr(kRecordStart.size()));
        if (command.path.empty()) {
            command = ControlCommand{};
            command.error = "usage: record start FILE";
        }
        return command;
    }
    const Words words = Split(line);
    // "fault none" never gets here, because the fixed table already matched it.
    if (words.size() >= 2 && words[0] == "fault") {
        return ParseFault(words);
    }
    // Any other line yields a default-constructed command.
    return {};
}

} // namespace qvstation
