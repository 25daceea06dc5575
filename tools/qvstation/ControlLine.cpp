#include "ControlLine.h"

#include <charconv>

namespace qvstation {
namespace {

std::string_view Trim(std::string_view text) {
    const auto blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n';
    };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

bool ParseCount(std::string_view text, uint32_t& value) {
    text = Trim(text);
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && result.ec == std::errc() && result.ptr == text.data() + text.size();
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
        {"quit", ControlAction::Quit},
        {"fault none", ControlAction::FaultNone},
    };
    struct Counted {
        std::string_view prefix;
        ControlAction action;
    };
    static constexpr Counted kCounted[] = {
        {"fault seed ", ControlAction::FaultSeed},
        {"fault lose-writes ", ControlAction::FaultLoseWrites},
        {"fault flip-reads ", ControlAction::FaultFlipReads},
    };
    line = Trim(line);
    for (const Plain& plain : kPlain) {
        if (line == plain.text) {
            return {plain.action, 0};
        }
    }
    for (const Counted& counted : kCounted) {
        ControlCommand command{counted.action, 0};
        if (line.starts_with(counted.prefix) && ParseCount(line.substr(counted.prefix.size()), command.value)) {
            return command;
        }
    }
    return {};
}

} // namespace qvstation
