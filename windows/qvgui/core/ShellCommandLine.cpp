/*
 * Defines the program's option table and turns a parsed command line into the settings of a
 * QVCommandLine. The constructors build a CommandLineParser from optionTable and, when given
 * arguments, parse them at once, recording success in m_parsed. Apply then reads the parser. It
 * takes the file names first, since the operations that need a file depend on them. Then it sets
 * the diagnostics or run mode, the development override, the debug level, the chip selects and the
 * remaining flags.
 */
#include "ShellCommandLine.h"

#include "utils/log/CLogger.h"

namespace {

using Option = CommandLineOption;

// Fields other than the name, aliases and description keep CommandLineOption's own defaults.
Option flag(const char* name, const char* description, std::vector<std::string> aliases = {}) {
    Option option;
    option.name = name;
    option.aliases = std::move(aliases);
    option.description = description;
    return option;
}

Option withParameter(const char* name, const char* description, Option::Parameter parameter, const char* defaultValue,
                     Option::Placement placement) {
    // Starts from a flag with no aliases, so these options can only be typed by name.
    Option option = flag(name, description);
    option.parameter = parameter;
    option.defaultValue = defaultValue;
    option.placement = placement;
    return option;
}

std::vector<Option> optionTable() {
    // Order matters: positional tokens fill fname before fname2, and Usage lists the options in
    // this order.
    return {
        flag("?", "Show usage.", {"h", "help"}),
        flag("v", "Show version.", {"version"}),
        flag("dev", "development mode"),
        flag("fake", "gui debug mode"),
        flag("diag", "diagnostics mode"),
        flag("ldiag", "Loop short Diagnostics mode"),
        flag("xdiag", "Extended Diagnostics"),
        flag("lxdiag", "Loop Extended Diags"),
        flag("burn", "Write ZPK file to cartridge"),
        flag("save", "Save cartridge contents to ZPK File"),
        flag("verify", "Verify cartridge contents against ZPK file"),
        flag("convert", "Convert ZPK file between ZPK1 & ZPK2"),
        flag("cs0", "Chip Select 0"),
        flag("cs1", "Chip Select 1"),
        flag("cs2", "Chip Select 2"),
        flag("cs5", "Chip Select 5"),
        flag("disk", "Do a TWS to disk operation (ZirAzi download to disk, or write assesment log to disk)"),
        flag("quiet", "Quiet Mode", {"Q"}),
        flag("engr", "Engineering Mode"),
        flag("noweb", "Webless operation mode (diags only)"),
        flag("update", "Forces a web update check then exits"),
        withParameter("plug", "plugin screens", Option::Parameter::Integer, "0", Option::Placement::Named),
        withParameter("debug", "debug level", Option::Parameter::Integer, "-1", Option::Placement::Named),
        withParameter("fname", "File Name", Option::Parameter::Text, "", Option::Placement::Positional),
        withParameter("fname2", "Secondary File Name", Option::Parameter::Text, "", Option::Placement::Positional),
    };
}

} // namespace

ShellCommandLine::ShellCommandLine() : m_parser(optionTable()) {}

ShellCommandLine::ShellCommandLine(std::vector<std::string> arguments) : ShellCommandLine() {
    // The arguments arrive split by whoever started the program (quotes
    // already removed), so they are parsed as they are: joined and split
    // again, a name holding a double quote would change.
    m_arguments = std::move(arguments);
    Parse(m_arguments);
}

bool ShellCommandLine::Parse(const std::vector<std::string>& tokens) {
    // On failure the parser keeps what it parsed before the error, and its Error gives the
    // message.
    m_parsed = m_parser.Parse(tokens);
    return m_parsed;
}

// Values without a case, including the plug default 0, give NoPlugin.
QVCommandLine::PlugInSet ShellCommandLine::PlugInSetFor(int plugValue) {
    switch (plugValue) {
    case 2:
        return QVCommandLine::PlugInsUSB;
    case 3:
        return QVCommandLine::PlugInsAll;
    case 4:
        return QVCommandLine::PlugInsStart;
    case 6:
        return QVCommandLine::PlugInsUSBNoWeb;
    case 7:
        return QVCommandLine::PlugInsAllNoWeb;
    case 8:
        return QVCommandLine::PlugInsStartNoWeb;
    default:
        return QVCommandLine::NoPlugin;
    }
}

QVCommandLine::DiagMode ShellCommandLine::DiagModeOf() const {
    // Checked in this order, so when several are given xdiag wins, then lxdiag, then ldiag; diag
    // alone gives ShortDiag.
    if (m_parser.Present("xdiag"))
        return QVCommandLine::LongDiag;
    if (m_parser.Present("lxdiag"))
        return QVCommandLine::LoopingLongDiag;
    if (m_parser.Present("ldiag"))
        return QVCommandLine::LoopingShortDiag;
    return QVCommandLine::ShortDiag;
}

// The operations that need a file fall through to the next rule without one.
QVCommandLine::RunMode ShellCommandLine::RunModeOf(bool haveFileName, bool haveBothFileNames) const {
    // fake wins over every operation. burn then wins over save, verify and convert when a file is
    // given, and disk needs both names.
    if (m_parser.Present("fake"))
        return QVCommandLine::FakeEngine;
    if (m_parser.Present("burn") && haveFileName)
        return QVCommandLine::Burn;
    if (m_parser.Present("save") && haveFileName)
        return QVCommandLine::Save;
    if (m_parser.Present("verify") && haveFileName)
        return QVCommandLine::Verify;
    if (m_parser.Present("convert") && haveFileName)
        return QVCommandLine::Convert;
    if (m_parser.Present("disk") && haveBothFileNames)
        return QVCommandLine::ClientToFile;
    if (m_parser.Present("update"))
        return QVCommandLine::WebUpdate;
    return QVCommandLine::ClientToQV;
}

void ShellCommandLine::Apply(QVCommandLine& commandLine, CLogger* log) const {
    // A name that does not fit is refused (and logged), and the run goes on
    // as if it had not been given: no operation starts on an empty name.
    const bool hasFile = commandLine.SetFileName(m_parser.TextValue("fname"), log) && !commandLine.fileName.empty();
    const bool hasSecondFile =
        commandLine.SetSecondFileName(m_parser.TextValue("fname2"), log) && !commandLine.secondFileName.empty();

    // Reset first so that any run other than diagnostics reports ShortDiag.
    commandLine.diagMode = QVCommandLine::ShortDiag;
    if (m_parser.Present("diag") || m_parser.Present("xdiag") || m_parser.Present("ldiag") ||
        m_parser.Present("lxdiag")) {
        commandLine.runMode = QVCommandLine::Diag;
        commandLine.diagMode = DiagModeOf();
    } else {
        // The second name counts only with the first, so fname2 alone cannot choose ClientToFile.
        commandLine.runMode = RunModeOf(hasFile, hasFile && hasSecondFile);
    }
    // Applied after the mode is chosen, so dev overrides both diagnostics and every operation.
    if (m_parser.Present("dev"))
        commandLine.runMode = QVCommandLine::Dev;
    // Gives the parameter, or the default -1 when debug was not given.
    commandLine.debugLevel = m_parser.IntegerValue("debug");

    static const struct {
        const char* option;
        int chipSelect;
    } kChipSelects[] = {{"cs5", 5}, {"cs0", 0}, {"cs1", 1}, {"cs2", 2}};
    for (const auto& entry : kChipSelects) {
        // A failing AddChipSelect is only logged, and only when a log was passed; the run
        // continues.
        if (m_parser.Present(entry.option) && !commandLine.AddChipSelect(entry.chipSelect) && log)
            log->Message("Chip select %d not added: the table is full", entry.chipSelect);
    }

    commandLine.quietMode = m_parser.Present("quiet");
    commandLine.engineeringMode = m_parser.Present("engr");
    commandLine.weblessMode = m_parser.Present("noweb");
    // plug goes through PlugInSetFor, so 2 gives PlugInsUSB and the default 0 gives NoPlugin.
    commandLine.plugIns = PlugInSetFor(m_parser.IntegerValue("plug"));
}
