#include <gtest/gtest.h>

#include "clock_text.h"
#include "escape_key.h"
#include "restack.h"
#include "timer_period.h"
#include "window_place.h"

using post::ApplyPeriod;
using post::Restack;
using post::RestackFromCode;

void PrintTo(const QPoint& p, std::ostream* out)
{
    *out << "(" << p.x() << ", " << p.y() << ")";
}

TEST(ClockText, HourWithoutALeadingZeroMinuteInTwoDigits)
{
    struct Case {
        int hour, minute;
        const char* text;
    };
    for (const Case& c : {Case{14, 32, "14:32"}, Case{9, 5, "9:05"}, Case{9, 0, "9:00"}, Case{9, 9, "9:09"},
                          Case{9, 10, "9:10"}, Case{10, 0, "10:00"}, Case{19, 7, "19:07"}, Case{0, 7, "0:07"},
                          Case{0, 0, "0:00"}, Case{23, 59, "23:59"}})
        EXPECT_EQ(app::ClockText(c.hour, c.minute).toStdString(), c.text) << c.hour << ":" << c.minute;
}

TEST(Restack, CodesOutsideTheRangeAreClamped)
{
    // A missing code counts as Top. Numbers below 1 are raised to 1 and those above 4 lowered to
    // 4, so -7 gives Top and 9 gives NotAlwaysOnTop.
    EXPECT_EQ(RestackFromCode(std::nullopt), Restack::Top);
    EXPECT_EQ(RestackFromCode(0), Restack::Top);
    EXPECT_EQ(RestackFromCode(-7), Restack::Top);
    EXPECT_EQ(RestackFromCode(1), Restack::Top);
    EXPECT_EQ(RestackFromCode(2), Restack::Bottom);
    EXPECT_EQ(RestackFromCode(3), Restack::AlwaysOnTop);
    EXPECT_EQ(RestackFromCode(4), Restack::NotAlwaysOnTop);
    EXPECT_EQ(RestackFromCode(9), Restack::NotAlwaysOnTop);
}

TEST(TimerPeriod, Rules)
{
    struct Case {
        int current, requested, stored;
        bool restart;
    };
    // A negative request becomes 0 first, and restart is then true exactly when the stored value
    // differs from the current one: 500 to -3 stores 0 and restarts, while 0 to -3 stores 0 and
    // changes nothing.
    const Case cases[] = {
        {0, 2, 2, true},      // start
        {2, 500, 500, true},  // a different value restarts the countdown
        {500, 500, 500, false},
        {500, 0, 0, true},    // stops
        {500, -3, 0, true},   // negative is stored as 0 and stops
        {0, -3, 0, false},    // already stopped
        {0, 0, 0, false},
    };
    for (const Case& c : cases) {
        const auto change = ApplyPeriod(c.current, c.requested);
        EXPECT_EQ(change.stored, c.stored) << c.current << " -> " << c.requested;
        EXPECT_EQ(change.restart, c.restart) << c.current << " -> " << c.requested;
    }
}

TEST(EscapeKey, OnlyAPressAfterTheReleaseIsFresh)
{
    // The arguments are the repeat flag and the event's time; press answers whether a fresh hold
    // begins.
    post::EscapeKey key;
    EXPECT_TRUE(key.press(false, 100));
    EXPECT_FALSE(key.press(true, 700)) << "a repeat";
    EXPECT_FALSE(key.press(false, 740)) << "a press the release has not yet followed";
    key.release(true, 780);
    EXPECT_FALSE(key.press(false, 780)) << "a repeat's release is no release";
    using Place = post::EscapeKey::Place;
    EXPECT_TRUE(key.firstRefusal(Place::Window));
    EXPECT_FALSE(key.firstRefusal(Place::Window));
    EXPECT_TRUE(key.firstRefusal(Place::Dialog)) << "each place says it once";
    key.release(false, 900);
    EXPECT_FALSE(key.firstRefusal(Place::Window)) << "a release alone may be a repeat's the toolkit did not flag";
    // It is this accepted press, not the release before it, that lets each place report a refusal
    // again.
    EXPECT_TRUE(key.press(false, 1000));
    EXPECT_TRUE(key.firstRefusal(Place::Window)) << "a new hold is logged again";
    EXPECT_FALSE(key.press(true, 1040));
    key.forget();
    EXPECT_TRUE(key.press(false, 2000)) << "the release went to another program";
}

TEST(EscapeKey, AReleaseAndAPressOfTheSameInstantAreARepeatWhateverTheirFlags)
{
    post::EscapeKey key;
    key.forget();  // the keyboard came back from another program with the key held
    // With equal times the pair counts as a repeat although neither call is flagged. The release
    // at 900 and the press at 1300 are 400 apart, so that press is fresh.
    key.release(false, 500);
    EXPECT_FALSE(key.press(false, 500));
    key.release(false, 540);
    EXPECT_FALSE(key.press(false, 540));
    key.release(false, 900);
    EXPECT_TRUE(key.press(false, 1300)) << "let go, then pressed again";
    key.release(false, 0);
    EXPECT_TRUE(key.press(false, 0)) << "synthetic events carry no time to compare";
}

TEST(EscapeKey, OnePressPassedFromReceiverToReceiverIsJudgedOnce)
{
    post::EscapeKey key;
    // Identity is the address, not the value: both are 0, yet they are two separate objects.
    const int first = 0, second = 0;
    EXPECT_TRUE(key.press(false, 100, &first));
    // Same identity and same time repeat the earlier answer. At 140 the time differs, so the
    // reused address does not help and the press is refused for want of a release.
    EXPECT_TRUE(key.press(false, 100, &first)) << "the same press, passed on to the parent";
    EXPECT_FALSE(key.press(false, 140, &first)) << "another press at the same place in memory";
    EXPECT_FALSE(key.press(false, 140, &second));
    key.release(false, 200);
    EXPECT_TRUE(key.press(false, 300, &second));
    key.release(false, 400);
    // At time 0 the identity alone decides: first is recognised again, second is not.
    EXPECT_TRUE(key.press(false, 0, &first));
    EXPECT_TRUE(key.press(false, 0, &first)) << "a synthetic press passed on";
    EXPECT_FALSE(key.press(false, 0, &second)) << "another synthetic press before any release";
    key.release(false, 500);
    EXPECT_TRUE(key.press(false, 600));
    EXPECT_FALSE(key.press(false, 600)) << "without an identity, every sighting is a press of its own";
}

TEST(StartPosition, CentredWhereTheWindowFitsTopAlignedInTheAvailableAreaWhereItIsTooTall)
{
    // Logical pixels, as Qt gives them: a 1920 x 1080 screen is 1536 x 864 at 125 %, 1280 x 720 at 150 % and
    // 960 x 540 at 200 %.
    struct Case {
        const char* what;
        QRect screen, available;
        QPoint expected;
    };
    const QSize window(392, 708);
    for (const Case& c : {
             Case{"100 %, nothing reserved", {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, {764, 186}},
             Case{"100 %, a taskbar below", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, {764, 186}},
             Case{"125 %, a taskbar below", {0, 0, 1536, 864}, {0, 0, 1536, 826}, {572, 78}},
             Case{"150 %, a taskbar below", {0, 0, 1280, 720}, {0, 0, 1280, 693}, {444, 0}},
             Case{"200 %, nothing reserved", {0, 0, 960, 540}, {0, 0, 960, 540}, {284, 0}},
             Case{"200 %, a panel above", {0, 0, 960, 540}, {0, 16, 960, 524}, {284, 16}},
             Case{"200 %, a panel on the left", {0, 0, 960, 540}, {40, 0, 920, 540}, {284, 0}},
             Case{"the area exactly as tall as the window", {0, 0, 800, 748}, {0, 20, 800, 708}, {204, 20}},
             Case{"one pixel short", {0, 0, 800, 748}, {0, 20, 800, 707}, {204, 20}},
             Case{"centring would put it under a tall top panel", {0, 0, 1920, 1080}, {0, 300, 1920, 780},
                  {764, 300}},
             Case{"centring would put it under a tall left panel", {0, 0, 1024, 768}, {500, 0, 524, 768},
                  {500, 30}},
             Case{"odd differences truncate", {0, 0, 1365, 767}, {0, 0, 1365, 767}, {486, 29}},
             Case{"a primary screen right of another", {1920, 0, 1280, 1024}, {1920, 0, 1280, 1024}, {2364, 158}},
             Case{"a primary screen above another", {0, -720, 1280, 720}, {0, -720, 1280, 693}, {444, -720}},
             Case{"a screen smaller than the window both ways", {0, 0, 300, 600}, {0, 0, 300, 600}, {-46, 0}},
             Case{"odd and smaller: truncated toward zero", {0, 0, 301, 601}, {0, 0, 301, 601}, {-45, 0}},
             Case{"narrower than the window, a panel on the left", {0, 0, 300, 800}, {40, 0, 260, 800}, {-46, 46}},
         })
        EXPECT_EQ(post::StartPosition(c.screen, c.available, window), c.expected) << c.what;
}
