/*
 * Reads a manifest XML through the callbacks of the base reader: StartElement pushes each element
 * name onto m_open and clears the collected text, CharacterData collects it, and EndElement pops
 * the name and passes the text on by depth and parent to TopLevelField, ProgramField or FileField.
 * A file element's fields fill m_file, which is reset when the element opens and appended to
 * m_files when it closes. Refuse keeps only the first problem, and Parse returns refused when any
 * step noted one or a required field never appeared.
 */
#include "engine/update/Manifest.h"

#include "engine/update/UtcTime.h"
#include "utils/http/WebAddress.h"

#include "utils/errors/Status.h"

#include <algorithm>
#include <cstdlib>

namespace {

const char kRoot[] = "manifest";
// The top-level fields a manifest must have, each once.
const char* const kRequired[] = {"version", "expires", "origin"};
// More digits than this cannot be a version a publisher counts to.
constexpr size_t kLongestVersion = 18;

// Accepts 1 to 18 decimal digits only, so strtoull cannot overflow a uint64_t; zero is refused.
// For example "0042" gives 42, while "0", " 42" or "-1" give false.
bool parseVersion(const std::string& text, uint64_t& version) {
    const auto digit = [](char c) {
        return c >= '0' && c <= '9';
    };
    if (text.empty() || text.size() > kLongestVersion || !std::all_of(text.begin(), text.end(), digit))
        return false;
    version = std::strtoull(text.c_str(), nullptr, 10);
    return version > 0;
}

} // namespace

Manifest::Manifest(std::string manifestUrl) : m_manifestUrl(std::move(manifestUrl)) {}

int Manifest::Parse(const std::string& text) {
    // A parse failure is returned as it is, and the required fields are then not checked.
    const int parsed = ParseChunk(text.data(), text.size(), true);
    if (parsed != Status::Success)
        return parsed;
    // Checked only after the whole text is read, because the required fields may come in any
    // order.
    for (const char* field : kRequired) {
        if (std::find(m_seen.begin(), m_seen.end(), field) == m_seen.end())
            Refuse(std::string("it has no ") + field);
    }
    return m_problem.empty() ? Status::Success : Status::UpdateFileRefused;
}

// The match is exact and case-sensitive: "Forced" or " forced" give NoPolicy.
int Manifest::PolicyOf(const std::string& word) {
    if (word == "current")
        return ManifestProgram::Current;
    if (word == "optional")
        return ManifestProgram::Optional;
    if (word == "forced")
        return ManifestProgram::Forced;
    return ManifestProgram::NoPolicy;
}

// Later problems are dropped, so Problem() always names the earliest one found.
void Manifest::Refuse(const std::string& problem) {
    if (m_problem.empty())
        m_problem = problem;
}

void Manifest::StartElement(const char* name, const char**) {
    // An empty stack means this is the root element. Parsing goes on after the refusal, but
    // Parse's result is then refused.
    if (m_open.empty() && name != std::string(kRoot))
        Refuse(std::string("its root element is <") + name + ">");
    // A file element directly under the root starts from empty fields, so nothing from an earlier
    // file carries over into this one.
    if (m_open.size() == 1 && std::string(name) == "file")
        m_file = ManifestFile();
    m_open.emplace_back(name);
    m_text.clear();
}

void Manifest::CharacterData(const char* text, int length) {
    // May be called several times for one element; the pieces are joined.
    m_text.append(text, static_cast<size_t>(length));
}

void Manifest::EndElement(const char*) {
    const std::string name = m_open.back();
    m_open.pop_back();
    // After the pop, a depth of 1 means the closed element was a child of the root, and a depth of
    // 2 means it was a grandchild. Deeper elements and the root itself are passed over.
    const std::string parent = m_open.empty() ? "" : m_open.back();
    if (m_open.size() == 1)
        TopLevelField(name);
    else if (m_open.size() == 2 && parent == "program")
        ProgramField(name);
    else if (m_open.size() == 2 && parent == "file")
        FileField(name);
    // Cleared so that the enclosing element's end does not see its child's text.
    m_text.clear();
}

// A field that decides whether the manifest is taken counts only once: a
// second copy could make two readers of the same text disagree.
void Manifest::TopLevelField(const std::string& name) {
    // File elements may repeat, so they are never recorded in m_seen.
    if (name == "file") {
        m_files.push_back(m_file);
        return;
    }
    // Unknown top-level elements are neither read nor recorded.
    const bool known = name == "version" || name == "expires" || name == "origin" || name == "program";
    if (!known)
        return;
    // A repeated field is refused, and its second value is not read.
    if (std::find(m_seen.begin(), m_seen.end(), name) != m_seen.end()) {
        Refuse("it has <" + name + "> twice");
        return;
    }
    m_seen.push_back(name);
    // The version text is not trimmed, so whitespace around the digits makes it fail.
    if (name == "version" && !parseVersion(m_text, m_version))
        Refuse("its version '" + m_text + "' is not a whole number from 1 on");
    else if (name == "expires" && !UtcTime::Parse(m_text, m_expires))
        Refuse("its expiry '" + m_text + "' is not a time like 2026-02-01T00:00:00Z");
    else if (name == "origin")
        m_origin = WebAddress::Trimmed(m_text);
}

void Manifest::ProgramField(const std::string& name) {
    if (name == "number") {
        // A repeated field inside program overwrites the earlier one, so the last value wins.
        m_program.number = WebAddress::Trimmed(m_text);
    } else if (name == "url") {
        m_program.url = m_text;
    } else if (name == "applies-to") {
        // Each applies-to is appended, including duplicates.
        m_program.appliesTo.push_back(WebAddress::Trimmed(m_text));
    } else if (name == "policy") {
        // The word is matched after trimming, while the refusal quotes the text as written.
        m_program.policy = PolicyOf(WebAddress::Trimmed(m_text));
        if (m_program.policy == ManifestProgram::NoPolicy)
            Refuse("its policy '" + m_text + "' is not current, optional or forced");
    }
}

void Manifest::FileField(const std::string& name) {
    // A relative address such as "files/base.config.xml" becomes absolute against the manifest's
    // own address. The other texts are stored untrimmed.
    if (name == "url")
        m_file.url = WebAddress::Resolve(m_text, m_manifestUrl);
    else if (name == "local")
        m_file.local = m_text;
    else if (name == "sha256")
        m_file.sha256 = m_text;
    else if (name == "size")
        m_file.size = m_text;
}
