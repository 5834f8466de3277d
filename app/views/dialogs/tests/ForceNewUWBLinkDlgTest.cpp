/*
 * Takes the link pairing dialog through its steps without a window, with two fake units behind it.
 * Step 0 asks, step 1 waits for the transmitter on USB, step 2 has both units identifying
 * themselves and step 3 is the end. The transmitter's identify answer is the base of the new
 * configuration: its third and fourth numbers are drawn anew and the same text goes to both units.
 * An unusable answer or a refused write keeps the dialog at step 2, where Next can be clicked
 * again.
 */
#include "views/dialogs/ForceNewUWBLinkDlg.h"

#include "DialogTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace
{
class Pairing : public dialog_testing::TwoUnitDialogTest<ForceNewUWBLinkDlg>
{
protected:
    Pairing()
    {
        // Collects the problems as "title | message" instead of opening a modal box, which would
        // outlast the test that caused it.
        dialog->reportProblem = [this](const juce::String& title, const juce::String& message)
        { problems.push_back(title + " | " + message); };
        dialog->resetDialog();
    }

    std::vector<juce::String> problems;
};

// "[1,2,a,b,5]" -> {a, b}
std::pair<int, int> drawnPair(const std::string& text, const std::string& prefix, const std::string& suffix)
{
    EXPECT_EQ(text.rfind(prefix, 0), 0u) << text;
    EXPECT_EQ(text.substr(text.size() - suffix.size()), suffix) << text;
    // For "[1,2,7,9,5]" with prefix "[1,2," and suffix ",5]", 11 - 5 - 3 leaves the three
    // characters "7,9", which give {7, 9}. A part that is no number makes std::stoi throw, which
    // fails the test.
    const auto middle = text.substr(prefix.size(), text.size() - prefix.size() - suffix.size());
    const auto comma = middle.find(',');
    return {std::stoi(middle.substr(0, comma)), std::stoi(middle.substr(comma + 1))};
}
} // namespace

TEST_F(Pairing, StartsWithTheQuestionAndItsTitle)
{
    EXPECT_EQ(dialog->getTitleLabel().getText(), "Force new Velvetair link pairing");
    EXPECT_EQ(dialog->getStep(), 0);
    EXPECT_EQ(dialog->getMessageLabel().getText(),
              "This process allows you to force pairing of the Velvetair link between\ntransmitter and headphones. "
              "Do you want to continue?");
    EXPECT_TRUE(dialog->getCancelButton().isVisible());
    EXPECT_TRUE(dialog->getNextButton().isVisible());
    EXPECT_FALSE(dialog->getDoneButton().isVisible());
    EXPECT_EQ(dialog->getBounds(), juce::Rectangle<int>(0, 0, 608, 230));
    // Cancel left, Done centre, Next right on the button row.
    EXPECT_EQ(dialog->getDoneButton().getBounds().getCentre(), juce::Point<int>(304, 192));
    // Done sits at 304, half of 608. Cancel is centred at 208 and Next at 400, each 96 px from the
    // middle.
    EXPECT_EQ(dialog->getCancelButton().getBounds().getCentreX(), 304 - 50 - 46);
    EXPECT_EQ(dialog->getNextButton().getBounds().getCentreX(), 304 + 50 + 46);
}

TEST_F(Pairing, FiveEntriesGetTwoNewDifferentMiddleNumbersInBothUnits)
{
    transmitter.identifyAnswer = "[1,2,3,4,5]";
    // The numbers are drawn at random, so one run proves little; 20 rounds give a repeated or
    // out-of-range number more chances to show up.
    for (int round = 0; round < 20; ++round)
    {
        headphones.clear();
        transmitter.clear();
        // clear() has just emptied the answer, so it is set again for each round.
        transmitter.identifyAnswer = "[1,2,3,4,5]";
        dialog->resetDialog();
        next();
        ASSERT_EQ(dialog->getStep(), 2); // transmitter already on USB: step 1 skipped
        EXPECT_EQ(headphones.count("identify"), 1);
        EXPECT_EQ(transmitter.count("identify"), 1);
        next();
        ASSERT_EQ(dialog->getStep(), 3);

        const auto written = headphones.configsWritten();
        ASSERT_EQ(written.size(), 1u);
        EXPECT_EQ(transmitter.configsWritten(), written);
        // The prefix and suffix also check that the first two numbers and the fifth come through
        // unchanged.
        const auto [a, b] = drawnPair(written[0], "[1,2,", ",5]");
        EXPECT_NE(a, b);
        EXPECT_GE(a, 0);
        EXPECT_LE(a, 254);
        EXPECT_GE(b, 0);
        EXPECT_LE(b, 254);
    }
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(dialog->getMessageLabel().getText(), "Pairing complete. Enjoy your product!");
    EXPECT_TRUE(dialog->getDoneButton().isVisible());
    EXPECT_FALSE(dialog->getNextButton().isVisible());
    // Identification ends with step 3.
    EXPECT_EQ(headphones.count("identifyOff"), 1);
    EXPECT_EQ(transmitter.count("identifyOff"), 1);
}

TEST_F(Pairing, FourEntriesStayFour)
{
    transmitter.identifyAnswer = "[1,2,3,4]";
    next();
    next();
    ASSERT_EQ(dialog->getStep(), 3);
    const auto written = transmitter.configsWritten();
    ASSERT_EQ(written.size(), 1u);
    drawnPair(written[0], "[1,2,", "]");
    // Three commas mean four entries: no fifth was made up for a list that came without one.
    EXPECT_EQ(std::count(written[0].begin(), written[0].end(), ','), 3);
    EXPECT_FALSE(dialog->getNewConfig().value4.has_value());
}

// Lists that give no usable configuration: nothing is written, the problem is
// reported and the LEDs keep blinking at step 2.
TEST_F(Pairing, UnusableConfigurationsWriteNothing)
{
    // All zeros, too few entries, text that is no list or no number, and numbers that are
    // negative, above the range or too long for an int must all be turned down alike.
    const char* answers[] = {"[0,0,0,0,0]", "[0,0,0,0]", "[1,2,3]",       "",
                             "no list",     "[1,x,3,4]", "[1,2,3,4,300]", "[1,2,3,99999999999999999999]",
                             "[-1,2,3,4]"};
    for (const auto* answer : answers)
    {
        SCOPED_TRACE(answer);
        headphones.clear();
        transmitter.clear();
        problems.clear();
        transmitter.identifyAnswer = answer;
        dialog->resetDialog();
        next();
        // Step 2 is reached even with a bad answer; the problem is reported only by the next
        // click.
        ASSERT_EQ(dialog->getStep(), 2);
        next();
        EXPECT_EQ(dialog->getStep(), 2);
        EXPECT_TRUE(headphones.configsWritten().empty());
        EXPECT_TRUE(transmitter.configsWritten().empty());
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_EQ(problems[0], "Force new Velvetair link pairing | Some problem when asked the device to process "
                               "pairing.\nPlease try again.");
        EXPECT_EQ(transmitter.count("identifyOff"), 0);
    }
}

TEST_F(Pairing, AFailedWriteIsReportedAndBothWritesAreTried)
{
    transmitter.identifyAnswer = "[3,9,5,1,30]";
    headphones.acceptConfig = false;
    next();
    next();
    EXPECT_EQ(dialog->getStep(), 2);
    // The headphones refused, yet the transmitter was written to as well: the second write does
    // not depend on the first.
    EXPECT_EQ(headphones.configsWritten().size(), 1u);
    EXPECT_EQ(transmitter.configsWritten().size(), 1u);
    EXPECT_EQ(problems.size(), 1u);

    // Once both take it, the pairing completes.
    headphones.acceptConfig = true;
    // One more click at step 2 is enough to try again, and no further problem is added.
    next();
    EXPECT_EQ(dialog->getStep(), 3);
    EXPECT_EQ(problems.size(), 1u);
}

TEST_F(Pairing, WaitsForTheTransmitterOnUsb)
{
    transmitter.onUsb = false;
    transmitter.identifyAnswer = "[1,2,3,4,5]";
    next();
    EXPECT_EQ(dialog->getStep(), 1);
    EXPECT_EQ(dialog->getMessageLabel().getText(), "Please connect the transmitter via USB to this computer...");
    // The first click only led to the request to connect. This one finds the transmitter still
    // missing, so now the problem is reported and the step stays 1.
    next();
    EXPECT_EQ(dialog->getStep(), 1);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_THAT(problems[0].toStdString(),
                testing::HasSubstr("Can't find the transmitter connected via USB.\n Please check the connection and "
                                   "try again."));
    // No identification is asked of the transmitter before it is there on USB.
    EXPECT_EQ(transmitter.count("identify"), 0);

    transmitter.onUsb = true;
    next();
    EXPECT_EQ(dialog->getStep(), 2);
}

TEST_F(Pairing, ClosingStopsIdentificationAndCancelWritesNothing)
{
    transmitter.identifyAnswer = "[1,2,3,4,5]";
    next();
    ASSERT_EQ(dialog->getStep(), 2);
    dialog->getCancelButton().triggerClick();
    pump();
    // Outside a window Cancel has nothing to close; the window's end calls dialogClosed.
    dialog->dialogClosed();
    // Cancel and the closing together must switch identification off once in each unit, not twice.
    EXPECT_EQ(headphones.count("identifyOff"), 1);
    EXPECT_EQ(transmitter.count("identifyOff"), 1);
    EXPECT_TRUE(headphones.configsWritten().empty());
    EXPECT_TRUE(transmitter.configsWritten().empty());
}
