// What the progress screen draws and which pictures it takes: bar width and
// end pieces, percentage place, time line, state and direction pictures,
// backgrounds, and the dialog buttons' captions and places.
#include "ControlWords.h"
#include "DialogButtons.h"
#include "ProgressGeometry.h"
#include "ScreenPictures.h"

#include <gtest/gtest.h>

namespace {

using namespace ProgressGeometry;

// The width is the percent times 2.6, rounded down and clamped to 0..260 (97 gives 252.2, so 252).
// Widths below 250 share one end piece; 96 gives 249, which still takes 219.
TEST(ProgressBar, WidthAndRightEndPiece) {
    const struct {
        int percent, width, endPicture;
    } cases[] = {
        {0, 0, 219},    {1, 2, 219},    {50, 130, 219},  {95, 247, 219},  {96, 249, 219}, {97, 252, 236},
        {98, 254, 238}, {99, 257, 241}, {100, 260, 234}, {150, 260, 234}, {-5, 0, 219},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.percent);
        EXPECT_EQ(BarWidth(c.percent), c.width);
        EXPECT_EQ(RightEndPicture(BarWidth(c.percent)), c.endPicture);
    }
    // Every width of the rounded end has its own piece, in the track's order.
    const int rounded[] = {244, 235, 236, 237, 238, 239, 240, 241, 243, 242, 234};
    // Widths 250..260 index the table at width − 250, so 252 takes rounded[2], the 236 expected
    // for 97 percent.
    for (int width = 250; width <= 260; ++width)
        EXPECT_EQ(RightEndPicture(width), rounded[width - 250]) << width;
}

// Text of width w starts at 259 − w/2 (70 gives 224, 84 gives 217), so the text stays centred on x
// = 259.
TEST(ProgressBar, PercentageIsCentredInTheOval) {
    EXPECT_EQ(PercentLeft(70), 224);
    EXPECT_EQ(PercentLeft(84), 217);
}

// A count of 1 takes the singular word. Zero hours and zero minutes are left out, but seconds
// always show (7200 gives "2 hrs 0 secs"). Every line ends with a space.
TEST(TimeLine, CountsTakeSingularOrPluralWords) {
    const TimeWords words{"Left:", "hrs", "mins", "secs", "hr", "min", "sec"};
    const struct {
        int seconds;
        const char* line;
    } cases[] = {
        {3725, "Left: 1 hr 2 mins 5 secs "}, {59, "Left: 59 secs "},        {0, "Left: 0 secs "},
        {61, "Left: 1 min 1 sec "},          {7200, "Left: 2 hrs 0 secs "}, {3601, "Left: 1 hr 1 sec "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(TimeLine(c.seconds, words), c.line);
    }
    // Zero seconds still shows a line, and any negative count hides it.
    EXPECT_TRUE(ShowsTimeLine(0));
    EXPECT_FALSE(ShowsTimeLine(-1));
    EXPECT_FALSE(ShowsTimeLine(-7));
    EXPECT_EQ(DiagnosticsTimeLineLeft(10), 246);
    EXPECT_EQ(DiagnosticsTimeLineLeft(11), 244);
}

// States 0 and 1 keep their frame numbers, 2 and 3 trade frames, and anything outside 0..3 gives
// −1.
TEST(ScreenPictures, StatesSwapTheLastTwoPictures) {
    EXPECT_EQ(ScreenPictures::StateFrame(0), 0);
    EXPECT_EQ(ScreenPictures::StateFrame(1), 1);
    EXPECT_EQ(ScreenPictures::StateFrame(2), 3);
    EXPECT_EQ(ScreenPictures::StateFrame(3), 2);
    EXPECT_EQ(ScreenPictures::StateFrame(4), -1);
    EXPECT_EQ(ScreenPictures::StateFrame(-1), -1);
}

// Direction 0, or any frozen direction, gives a still single frame: 9 on the progress screen, 4 on
// the diagnostics screen. Directions 1 to 3 each loop over four frames of the progress screen.
TEST(ScreenPictures, DirectionLoopsAndStills) {
    using ScreenPictures::FramesForDirection;
    constexpr int progress = ScreenPictures::ProgressScreen;
    constexpr int testing = ScreenPictures::DiagnosticsScreen;
    const struct {
        int direction;
        bool frozen;
        int mode, first, last;
    } cases[] = {
        {0, false, progress, 9, 9},   {0, false, testing, 4, 4},    {1, false, progress, 5, 8},
        {2, false, progress, 14, 17}, {3, false, progress, 10, 13}, {2, true, progress, 9, 9},
        {1, true, testing, 4, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.direction << (c.frozen ? " frozen" : "") << " mode " << c.mode);
        const auto frames = FramesForDirection(c.direction, c.frozen, c.mode);
        EXPECT_EQ(frames.first, c.first);
        EXPECT_EQ(frames.last, c.last);
    }
}

// Window mode 10 picks by plug-in set, and set 3 has no background (−1). Modes 2 and 8 are checked
// with set 1 only.
TEST(ScreenPictures, BackgroundByWindowModeAndPlugInSet) {
    using ScreenPictures::BackgroundPicture;
    EXPECT_EQ(BackgroundPicture(2, 1), 205);
    EXPECT_EQ(BackgroundPicture(8, 1), 209);
    const int plugInScreens[][2] = {{1, 206}, {2, 208}, {4, 252}, {5, 262}, {6, 265}, {7, 264}, {3, -1}};
    for (const auto& entry : plugInScreens)
        EXPECT_EQ(BackgroundPicture(10, entry[0]), entry[1]) << entry[0];
}

TEST(DialogButtons, CaptionsByNumber) {
    const char* confirm[] = {"RETRY", "LAUNCH", "UPGRADE", "OK", "CONTINUE"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(DialogButtons::ConfirmCaption(i), confirm[i]);
    // Below the list gives an empty caption, and past its end gives the last caption.
    EXPECT_EQ(DialogButtons::ConfirmCaption(-1), "");
    EXPECT_EQ(DialogButtons::ConfirmCaption(9), "CONTINUE");
    const char* cancel[] = {"CANCEL", "QUIT", "EXIT", "SKIP"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(DialogButtons::CancelCaption(i), cancel[i]);
    // −1 gives an empty caption, but −2 gives SKIP.
    EXPECT_EQ(DialogButtons::CancelCaption(-1), "");
    EXPECT_EQ(DialogButtons::CancelCaption(-2), "SKIP");
}

TEST(DialogButtons, TwoButtonsSplitTheFreeWidthOneIsCentred) {
    // With 400 wide and two 116 buttons, 168 is free and split in thirds of 56: the left button
    // sits at 56 and the right at 56 + 116 + 56 = 228.
    auto two = DialogButtons::PlaceButtons(400, 116, 116);
    EXPECT_EQ(two.leftButtonX, 56);
    EXPECT_EQ(two.rightButtonX, 228);
    // Here 170 is free and 170 / 3 rounds down to 56, so the right button sits at 56 + 100 + 56 =
    // 212.
    auto uneven = DialogButtons::PlaceButtons(400, 100, 130);
    EXPECT_EQ(uneven.leftButtonX, 56);
    EXPECT_EQ(uneven.rightButtonX, 212);
    // A width of −1 means no button, whose place stays −1. The one button left is centred at (400
    // − 116) / 2 = 142.
    auto rightOnly = DialogButtons::PlaceButtons(400, -1, 116);
    EXPECT_EQ(rightOnly.rightButtonX, 142);
    EXPECT_EQ(rightOnly.leftButtonX, -1);
    auto leftOnly = DialogButtons::PlaceButtons(400, 116, -1);
    EXPECT_EQ(leftOnly.leftButtonX, 142);
}

TEST(ControlWords, PictureButtonsSpeakWords) {
    EXPECT_EQ(PictureButtonWords("ERR_RETRY").name, "Retry");
    EXPECT_EQ(PictureButtonWords("PLUGCANCELCAP").name, "Quit");
    EXPECT_FALSE(PictureButtonWords("CANCELPILL").description.empty());
    // A name with no words of its own is spoken as the name itself, with the underscore as a space
    // and only the first letter capitalised.
    EXPECT_EQ(PictureButtonWords("NEW_PICTURE").name, "New picture"); // one without words of its own
}

// The time line's trailing space becomes a full stop. A percent of −1 drops the percentage. On the
// diagnostics screen the text starts with "Testing, please wait." and has no percentage.
TEST(ControlWords, SpokenProgressSaysWhatTheScreenDraws) {
    const struct {
        const char* text;
        bool testing;
        int percent;
        const char* timeLine;
        const char* spoken;
    } cases[] = {
        {"Writing your game", false, 70, "Left: 30 secs ", "Writing your game. 70 percent complete. Left: 30 secs."},
        {"Erasing...", false, 0, "", "Erasing... 0 percent complete."},
        {"", false, -1, "", ""},
        {"Checking the chips", true, 40, "Left: 4 secs ", "Testing, please wait. Checking the chips. Left: 4 secs."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SpokenProgress(c.text, c.testing, c.percent, c.timeLine), c.spoken) << c.text;
}

} // namespace
