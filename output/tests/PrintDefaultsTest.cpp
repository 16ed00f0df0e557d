/*
 * Checks how the print settings are filled from the preferences and kept in step with them.
 * SetPrintDefaults copies the preferences into the shared output settings once; later calls leave
 * the settings alone until ForgetPrintDefaults is called. The setters for separation and ink set
 * work the other way and carry their values into the preferences. The settings are global, so the
 * fixture resets them and the once-only mark before each test. The ink impurities take a path of
 * their own: they come from the ink set's preset unless SetPrintDefaults is asked to keep usable
 * stored ones.
 */
#include "output/OutputServices.h"
#include "prefs/PreferencesBlock.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class PrintDefaultsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ApplyLayoutDefaults();
        *GetOutputSettings() = OutputSettings {};
        vl::output::ForgetPrintDefaults();
    }
    // Leaves the mark cleared, so that a later test in the same process can have its preferences
    // copied.
    void TearDown() override { vl::output::ForgetPrintDefaults(); }
};

} // namespace

TEST_F(PrintDefaultsTest, StartValuesFromTheDefaultPreferences)
{
    OutputSettings& out = *GetOutputSettings();
    out.outputKind = 9;       // kept
    out.printLookChosen = 1;  // kept
    // Unlike the two fields above, this one is set back to 0 by the call.
    out.printSharpenLevel = 2;
    SetPrintDefaults();

    EXPECT_EQ(9, out.outputKind);
    EXPECT_EQ(1, out.printLookChosen);
    EXPECT_EQ(0, out.outputOption);
    EXPECT_EQ(1, out.copiesValue);
    EXPECT_EQ(2, out.inkSetIndex);
    EXPECT_EQ(2, out.outputModeA);
    EXPECT_EQ(1, out.outputModeB);
    EXPECT_EQ(100, out.outputScaleX);
    EXPECT_EQ(100, out.outputScaleY);
    EXPECT_EQ(2540, out.outputDpiX);
    EXPECT_EQ(2540, out.outputDpiY);
    EXPECT_EQ(612, out.outputPageWidth);
    EXPECT_EQ(792, out.outputPageHeight);
    EXPECT_EQ(0, out.printSharpenLevel);
    const int32_t switches[6] = {1, 1, 1, 1, 0, 0};
    EXPECT_EQ(0, std::memcmp(switches, out.postScriptOptions, sizeof switches));
    EXPECT_EQ(1, out.postScriptChoice);
    EXPECT_EQ(0, out.conventionalScreens);
    EXPECT_EQ(0, out.printerScreens);
    EXPECT_EQ(0, out.screenOption);
    const int16_t angles[4] = {1843, 7157, 0, 4500};
    const int16_t rulings[4] = {13387, 13387, 12700, 11974};
    EXPECT_EQ(0, std::memcmp(angles, out.screenAngles, sizeof angles));
    EXPECT_EQ(0, std::memcmp(rulings, out.screenFrequencies, sizeof rulings));
    // Each curve has 11 points, 0, 10 and so on to 100: a straight line that leaves the values as
    // they are.
    for (auto& curve : out.transferCurves)
        for (int i = 0; i < 11; ++i)
            EXPECT_EQ(i * 10, curve[i]);
    EXPECT_EQ(0, out.transferCurvesOn);
    EXPECT_EQ(0, out.printToneLevel);
    EXPECT_EQ(0, out.midtoneAdjust);
    EXPECT_EQ(2, out.blackGenerationLevel);
    EXPECT_EQ(100, out.maxBlackPercent);
    EXPECT_EQ(300, out.totalInkPercent);
    const int16_t impurity[6] = {10, 0, 33, 5, 45, 10};
    EXPECT_EQ(0, std::memcmp(impurity, out.inkImpurity, sizeof impurity));
}

TEST_F(PrintDefaultsTest, CopiesChangedPreferencesOnceOnly)
{
    PreferencesBlock& prefs = *GetPreferences();
    // The three bits arrive as separate fields: conventionalScreens, printerScreens and
    // transferCurvesOn.
    prefs.printSwitches = 0xE; // bits 1, 2, 3
    prefs.screenOption = 3;
    prefs.screenAngles[0] = 1500;
    prefs.screenFrequencies[3] = 9000;
    prefs.transferCurves[2][5] = 77;
    prefs.outputDpiX = 300;
    prefs.postScriptOptions[5] = 1;
    prefs.blackGenerationLevel = 4;
    prefs.maxBlackPercent = 60;
    prefs.totalInkPercent = 250;
    prefs.inkSetIndex = 3;
    prefs.midtoneAdjust = -20;
    prefs.inkImpurity[0] = 99; // replaced by the ink set's preset
    SetPrintDefaults();

    OutputSettings& out = *GetOutputSettings();
    EXPECT_EQ(1, out.conventionalScreens);
    EXPECT_EQ(1, out.printerScreens);
    EXPECT_EQ(1, out.transferCurvesOn);
    EXPECT_EQ(3, out.screenOption);
    EXPECT_EQ(1500, out.screenAngles[0]);
    EXPECT_EQ(9000, out.screenFrequencies[3]);
    EXPECT_EQ(77, out.transferCurves[2][5]);
    EXPECT_EQ(300, out.outputDpiX);
    EXPECT_EQ(1, out.postScriptOptions[5]);
    EXPECT_EQ(4, out.blackGenerationLevel);
    EXPECT_EQ(60, out.maxBlackPercent);
    EXPECT_EQ(250, out.totalInkPercent);
    EXPECT_EQ(3, out.inkSetIndex);
    EXPECT_EQ(-20, out.midtoneAdjust);
    const int16_t preset3[6] = {8, 1, 40, 2, 32, 25};
    EXPECT_EQ(0, std::memcmp(preset3, out.inkImpurity, sizeof preset3));
    EXPECT_EQ(0, std::memcmp(preset3, prefs.inkImpurity, sizeof preset3)); // mirrored

    // A second call changes nothing.
    OutputSettings before = out;
    // The copy has been made by now, so the changed preference must not reach the settings, and a
    // scale set by hand must survive.
    prefs.screenAngles[0] = 100;
    out.outputScaleX = 50;
    SetPrintDefaults();
    EXPECT_EQ(1500, out.screenAngles[0]);
    EXPECT_EQ(50, out.outputScaleX);
    before.outputScaleX = 50;
    EXPECT_EQ(0, std::memcmp(before.screenAngles, out.screenAngles, sizeof out.screenAngles));
}

TEST_F(PrintDefaultsTest, SeparationSettersMirrorIntoThePreferences)
{
    OutputSettings& out = *GetOutputSettings();
    PreferencesBlock& prefs = *GetPreferences();
    SetSeparationInkOptions(&out, 1, 80, 220);
    EXPECT_EQ(1, prefs.blackGenerationLevel);
    EXPECT_EQ(80, prefs.maxBlackPercent);
    EXPECT_EQ(220, prefs.totalInkPercent);

    // Choosing a set also loads its six impurities: 8 is the first of set 3, and set 0 brings the
    // standard six.
    SetInkSet(&out, 3, 12);
    EXPECT_EQ(3, prefs.inkSetIndex);
    EXPECT_EQ(12, prefs.midtoneAdjust);
    EXPECT_EQ(8, prefs.inkImpurity[0]);
    SetInkSet(&out, 0, 0);
    const int16_t standard[6] = {10, 0, 33, 5, 45, 10};
    EXPECT_EQ(0, std::memcmp(standard, out.inkImpurity, sizeof standard));
    EXPECT_EQ(0, std::memcmp(standard, prefs.inkImpurity, sizeof standard));
}

TEST_F(PrintDefaultsTest, StoredImpuritiesStandUnlessTheSeparationCannotInvertThem)
{
    PreferencesBlock& prefs = *GetPreferences();
    OutputSettings& out = *GetOutputSettings();
    const int16_t preset3[6] = {8, 1, 40, 2, 32, 25};
    // In the last three cases all six numbers are replaced by the preset. A single 300 is enough
    // for that in the last one, though its other five numbers are the standard ones.
    const struct {
        const char* name;
        int16_t stored[6];
        bool kept;
    } cases[] = {
        {"edited in the last run", {20, 5, 25, 10, 40, 15}, true},
        {"determinant 0", {100, 0, 100, 0, 0, 0}, false},
        {"negative determinant", {100, 100, 100, 0, 0, 100}, false},
        {"out of range", {10, 0, 33, 5, 45, 300}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this only the first case would be copied, since SetPrintDefaults works once.
        vl::output::ForgetPrintDefaults();
        prefs.inkSetIndex = 3;
        std::memcpy(prefs.inkImpurity, c.stored, sizeof c.stored);
        // true asks for the stored impurities to be kept if they can be inverted; the plain call
        // in an earlier test puts the preset in their place.
        SetPrintDefaults(true);
        const int16_t* expected = c.kept ? c.stored : preset3;
        EXPECT_EQ(0, std::memcmp(expected, out.inkImpurity, sizeof preset3));
        EXPECT_EQ(0, std::memcmp(expected, prefs.inkImpurity, sizeof preset3));
        EXPECT_EQ(3, out.inkSetIndex);
        // The start-up's build succeeds either way.
        EXPECT_EQ(BuildSeparationTables(&out), 0);
        // Frees this case's tables before the next case builds its own.
        FreeSeparationTables();
    }
}
