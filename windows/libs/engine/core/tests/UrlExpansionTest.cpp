/*
 * Checks the URL helpers: urlEncode, the expansion of %osname%, %linkerid% and %qvversion% into
 * encoded values, and replacing %value% with an error number.
 */
#include "engine/core/LinkerType.h"
#include "engine/core/UrlExpansion.h"

#include "utils/files/SystemInfo.h"

#include <gtest/gtest.h>

namespace {

TEST(UrlExpansion, Encoding) {
    struct Case {
        std::string text, encoded;
    } cases[] = {
        {"Linux 6.1 (Debian)", "Linux+6%2E1+%28Debian%29"},
        {"1.0.2.7", "1%2E0%2E2%2E7"},
        {"caf\xE9", "caf%E9"},
        {"a-b_c~", "a%2Db%5Fc%7E"},
        {"", ""},
    };
    // Letters and digits pass and a space becomes '+'; every other byte, even '.', '-', '_', '~'
    // and one above 0x7F, becomes % and two upper-case hex digits.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(urlEncode(c.text), c.encoded);
    }
}

TEST(UrlExpansion, TemplatesAreReplacedEverywhereAndOnlyOnce) {
    // kNotSelected expands to -1; the end of the test sets it again, so later tests see no linker
    // selected.
    LinkerType::Set(LinkerType::kNotSelected);
    std::string address = "http://x/?os=%osname%&a=%linkerid%&b=%linkerid%&v=%qvversion%";
    expandUrlTemplates(address);
    EXPECT_EQ(address, "http://x/?os=" + urlEncode(GetOSName()) + "&a=-1&b=-1&v=" + urlEncode(GetEngineVersion()));

    LinkerType::Set(4);
    std::string linker = "%linkerid%";
    expandUrlTemplates(linker);
    EXPECT_EQ(linker, "4");
    LinkerType::Set(LinkerType::kNotSelected);
}

TEST(UrlExpansion, AnInsertedValueIsNotExpandedAgain) {
    std::string text = "[%t%][%t%]";
    // The scan continues after each inserted value, so the inserted "<%t%>" is not replaced again.
    replaceEverywhere(text, "%t%", "<%t%>");
    EXPECT_EQ(text, "[<%t%>][<%t%>]");
}

TEST(UrlExpansion, ValueReplacement) {
    std::string address = "http://help/%value%/x/%value%";
    // A negative number keeps its minus sign.
    replaceValue(address, -161);
    EXPECT_EQ(address, "http://help/-161/x/-161");
}

} // namespace
