#pragma once

#include <string>
#include <vector>

// One option of a command line: its names, what it means, and what the
// parsing found for it.
struct CommandLineOption {
    enum class Parameter { None, Integer, Text };
    // Named options are given by name; positional ones take any token that
    // is not an option name, in table order.
    enum class Placement { Named, Positional };
    enum class Requirement { Optional, Required };

    std::string name;
    std::vector<std::string> aliases;
    std::string description;
    Parameter parameter = Parameter::None;
    Placement placement = Placement::Named;
    Requirement requirement = Requirement::Optional;
    std::string defaultValue;

    // What the parsing found.
    bool present = false;
    bool hasParameter = false;
    std::string value;

    // True when name is the option's name or one of its aliases, compared
    // without regard to case.
    bool Matches(const std::string& candidate) const;
    bool TakesParameter() const { return parameter != Parameter::None; }
    bool Satisfied() const { return requirement == Requirement::Optional || present; }
    // The value given, or the default.
    const std::string& Value() const { return hasParameter ? value : defaultValue; }
};
