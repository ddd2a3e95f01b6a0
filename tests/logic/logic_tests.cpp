#include <gtest/gtest.h>

#include "clock_text.h"
#include "escape_key.h"
#include "restack.h"
#include "timer_period.h"

using post::ApplyPeriod;
using post::Restack;
using post::RestackFromCode;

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
    const int first = 0, second = 0;
    EXPECT_TRUE(key.press(false, 100, &first));
    EXPECT_TRUE(key.press(false, 100, &first)) << "the same press, passed on to the parent";
    EXPECT_FALSE(key.press(false, 140, &first)) << "another press at the same place in memory";
    EXPECT_FALSE(key.press(false, 140, &second));
    key.release(false, 200);
    EXPECT_TRUE(key.press(false, 300, &second));
    key.release(false, 400);
    EXPECT_TRUE(key.press(false, 0, &first));
    EXPECT_TRUE(key.press(false, 0, &first)) << "a synthetic press passed on";
    EXPECT_FALSE(key.press(false, 0, &second)) << "another synthetic press before any release";
    key.release(false, 500);
    EXPECT_TRUE(key.press(false, 600));
    EXPECT_FALSE(key.press(false, 600)) << "without an identity, every sighting is a press of its own";
}
