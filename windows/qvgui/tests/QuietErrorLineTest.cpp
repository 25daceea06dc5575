// The line a failed quiet run prints: number, title, and what it concerned.
#include "QuietErrorLine.h"

#include "utils/errors/StatusSubject.h"

#include "TempAppData.h"

#include <gtest/gtest.h>

namespace {

// Each title here is what the composed line puts after the number. 777 has no entry of its own and
// takes the title of 130.
const char kCatalogue[] = R"(<errors>
  <error><value>130</value><title>Something unexpected went wrong</title></error>
  <error><value>138</value><title>Couldn't open the cartridge file</title></error>
  <error><value>157</value><title>The cartridge doesn't match the file</title></error>
  <error><value>216</value><title>Quorva may not use the station's port</title></error>
  <error><value>220</value><title>Can't find the Quorva station</title></error>
</errors>)";

TEST(QuietErrorLine, NamesTheErrorAndWhatItConcerned) {
    qvtest::TempAppData appData;
    // The base settings name the catalogue file, given relative to the application data folder,
    // and it is written next.
    appData.write("control/base.config.xml",
                  "<configuration><nvPair><errors-file>control/errors.xml</errors-file></nvPair></configuration>");
    appData.write("control/errors.xml", kCatalogue);
    // For 216 the recorded subject follows the dash in place of the path passed to Compose. 138
    // and 157 show the path instead, and 220 shows nothing after its title.
    StatusSubject::Set(216, "/dev/ttyUSB0 (group dialout) may not be opened: join the group dialout");
    struct Case {
        int result;
        const char* line;
    } cases[] = {
        {110, ""},
        {240, ""}, // stopped by the user: never an error
        {0, ""},   // nothing completed
        {138, "QV2002: error 138: Couldn't open the cartridge file \u2014 /home/kim/game.zpk"},
        {157, "QV2002: error 157: The cartridge doesn't match the file \u2014 /home/kim/game.zpk"},
        {220, "QV2002: error 220: Can't find the Quorva station"}, // not about the file
        {216,
         "QV2002: error 216: Quorva may not use the station's port \u2014 /dev/ttyUSB0 (group dialout) may not "
         "be opened: join the group dialout"},
        {777, "QV2002: error 777: Something unexpected went wrong"}, // no entry of its own
    };
    // The results 110, 240 and 0 compose an empty line.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        EXPECT_EQ(QuietErrorLine::Compose(c.result, "/home/kim/game.zpk"), c.line);
    }
}

} // namespace
