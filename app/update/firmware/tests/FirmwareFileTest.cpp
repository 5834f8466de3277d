/*
 * Builds firmware images in memory, writes them to a temporary folder and compares what
 * checkFirmwareFile answers for a given kind: -1 for a refused file, 1 for a plain image, 2 for a
 * container. Runs through check() start from a record filled with known values, so a refusal can
 * be shown to have left the compared fields alone. Many of the failure cases spoil one place in
 * bytes that otherwise pass. The last test hands its bytes to checkFirmwareStream directly, with
 * no file between.
 */
#include "update/firmware/FirmwareFile.h"

#include "firmware-images/FirmwareImages.h"

#include <gtest/gtest.h>

namespace
{
namespace fw = norvik::testing::firmware;

class FirmwareFileTest : public ::testing::Test
{
protected:
    // The counter gives each image its own name, image1.bin first, so a later image in the same
    // test doesn't replace an earlier one.
    juce::File write(const std::string& bytes)
    {
        const auto file = folder.getChildFile("image" + juce::String(++count) + ".bin");
        file.replaceWithData(bytes.data(), bytes.size());
        return file;
    }

    // The check's answer, and whether it left the record as it was.
    struct Outcome
    {
        int form;
        FWUpdateProcessRecord record;
    };

    Outcome check(const std::string& bytes, int kind)
    {
        // 0 is none of the answers the tests expect, and a fresh record per call keeps one case
        // from leaking into the next.
        Outcome outcome{0, untouched()};
        outcome.form = checkFirmwareFile(write(bytes), outcome.record, kind);
        return outcome;
    }

    // Device type 3 lies outside the kinds 0 to 2 that are accepted below, so a device type
    // written during a refusal shows up.
    static FWUpdateProcessRecord untouched()
    {
        FWUpdateProcessRecord record;
        record.deviceType = 3;
        norvik::kalvostar::parseDeviceVersion(record.newVersion, "[\"NVH\",\"1\",\"0\",\"0\",\"v1.0\",\"1.0.0\"]");
        return record;
    }

    // The text is compared with a freshly built record and follows untouched() when that changes;
    // the literal 3, 1 and 1 have to be changed along with it.
    static void expectUntouched(const FWUpdateProcessRecord& record)
    {
        EXPECT_EQ(record.deviceType, 3);
        EXPECT_EQ(record.newVersion.text, untouched().newVersion.text);
        EXPECT_EQ(record.newVersion.apiMajor, 1);
        EXPECT_EQ(record.newVersion.fwMajor, 1);
    }

    const juce::TemporaryFile temporary;
    // Members are initialised in declaration order, so temporary has to stay above folder, whose
    // initialiser uses its path.
    const juce::File folder = [this]
    {
        temporary.getFile().createDirectory();
        return temporary.getFile();
    }();
    int count = 0;
};

TEST_F(FirmwareFileTest, ContainerForTheHeadphonesGivesItsVersion)
{
    const auto outcome = check(fw::headphonesContainer("k40", {1, 1, 11}, {2, 4}), 0);
    // A wrong form ends the test here, since the record would then hold no container version to
    // compare.
    ASSERT_EQ(outcome.form, 2);
    EXPECT_EQ(outcome.record.deviceType, 0);
    EXPECT_EQ(outcome.record.newVersion.text, "[\"k40\",1,1,11,\"v2.4\"]");
    const auto& v = outcome.record.newVersion;
    // The container was given only two firmware numbers, 2 and 4, so the text ends in "v2.4" and
    // the firmware patch reads 0.
    EXPECT_EQ((std::array<int, 6>{v.apiMajor, v.apiMinor, v.apiPatch, v.fwMajor, v.fwMinor, v.fwPatch}),
              (std::array<int, 6>{1, 1, 11, 2, 4, 0}));
}

TEST_F(FirmwareFileTest, TransmitterContainerNeedsOnlyItsFirstHeader)
{
    // No section after the first: the transmitter's image is never walked.
    const auto outcome = check(fw::transmitterContainer({2, 0, 3}, {5, 1}), 2);
    ASSERT_EQ(outcome.form, 2);
    EXPECT_EQ(outcome.record.deviceType, 2);
    EXPECT_EQ(outcome.record.newVersion.text, "[\"kusb\",2,0,3,\"v5.1\"]");
    EXPECT_EQ(outcome.record.newVersion.fwMajor, 5);
    EXPECT_EQ(outcome.record.newVersion.fwMinor, 1);
}

// Crosses image forms with requested kinds. Kinds 0, 1 and 2 go with K40, K70 and KUSB here, and
// an image for another device is refused even when it passes under its own kind.
TEST_F(FirmwareFileTest, FormsAndKinds)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        int kind;
        int expected;
    };
    // Plain K40 and K70 images pass with length 3 and KUSB with 4; the swapped values are refused.
    // 63 bytes is one short of a 64-byte section header.
    const Case cases[] = {
        {"k40 container as K40", fw::headphonesContainer("k40", {1, 1, 11}, {2, 4}), 0, 2},
        {"k70 container as K70", fw::headphonesContainer("k70", {1, 1, 11}, {2, 4}), 1, 2},
        {"k40 container as K70", fw::headphonesContainer("k40", {1, 1, 11}, {2, 4}), 1, -1},
        {"k40 container as KUSB", fw::headphonesContainer("k40", {1, 1, 11}, {2, 4}), 2, -1},
        {"kusb container as K40", fw::transmitterContainer({1, 0, 0}, {1, 0}), 0, -1},
        {"plain K40 as K40", fw::plainImage("K40", 3), 0, 1},
        {"plain K40 as K70", fw::plainImage("K40", 3), 1, -1},
        {"plain K40 as KUSB", fw::plainImage("K40", 3), 2, -1},
        {"plain K70 as K70", fw::plainImage("K70", 3), 1, 1},
        {"plain KUSB as KUSB", fw::plainImage("KUSB", 4), 2, 1},
        {"plain KUSB with length 3", fw::plainImage("KUSB", 3), 2, -1},
        {"plain K40 with length 4", fw::plainImage("K40", 4), 0, -1},
        {"plain image of exactly 310 bytes", fw::plainImage("K40", 3, 310), 0, 1},
        {"unknown kind", fw::plainImage("K40", 3), 3, -1},
        {"empty file", "", 0, -1},
        {"63 bytes", std::string(63, '\0'), 0, -1},
        {"300 bytes without the magic", std::string(300, '\x01'), 0, -1},
    };
    for (const auto& c : cases)
    {
        const auto outcome = check(c.bytes, c.kind);
        EXPECT_EQ(outcome.form, c.expected) << c.what;
        // A refusal must leave the record as it was, while both accepted forms set the device type
        // to the requested kind.
        if (outcome.form == -1)
        {
            expectUntouched(outcome.record);
        }
        else
        {
            EXPECT_EQ(outcome.record.deviceType, c.kind) << c.what;
        }
        // A plain image brings no version, so the text set before the check has to survive.
        if (outcome.form == 1)
        {
            EXPECT_EQ(outcome.record.newVersion.text, untouched().newVersion.text) << c.what;
        }
    }
}

// The same image passes unchanged in FormsAndKinds, so each -1 comes from the one change made
// here. The cut to 309 bytes is one below the 310 that pass there.
TEST_F(FirmwareFileTest, BrokenPlainImages)
{
    const std::pair<size_t, const char*> fixedFields[] = {
        {256, "17"}, {258, "10"}, {262, "4096"}, {270, "19"}, {302, "33"}};
    for (const auto& [offset, what] : fixedFields)
    {
        auto bytes = fw::plainImage("K40", 3);
        // Flipping one bit is sure to change the byte whatever it held: 0x11 would become 0x51.
        bytes[offset] = static_cast<char>(bytes[offset] ^ 0x40);
        EXPECT_EQ(check(bytes, 0).form, -1) << what;
    }
    // Cut inside the fixed block.
    EXPECT_EQ(check(fw::plainImage("K40", 3).substr(0, 309), 0).form, -1);
}

TEST_F(FirmwareFileTest, BrokenContainers)
{
    const auto good = fw::headphonesContainer("k40", {1, 1, 11}, {2, 4});
    // The last 64 bytes are the product section's header. Offsets within it are added to this
    // position, such as 18 for "PRID" and 22 for the product name.
    const auto productAt = good.size() - 64;

    struct Case
    {
        const char* what;
        std::string bytes;
    };
    std::vector<Case> cases;
    {
        auto b = good;
        std::memcpy(b.data() + productAt + 22, "k70", 3);
        cases.push_back({"first header k40, product section k70", b});
    }
    {
        auto b = good;
        std::memcpy(b.data() + productAt + 18, "PRIX", 4);
        cases.push_back({"product section without PRID", b});
    }
    {
        auto b = good;
        fw::put16(b, productAt + 9, 3);
        cases.push_back({"no product section: the walk reaches the end", b});
    }
    {
        auto b = good;
        // The second header starts at 80, after the first 64-byte header and 16 bytes of data.
        fw::put32(b, 64 + 16, 0xDEADBEEF);
        cases.push_back({"second header without the magic", b});
    }
    // Leaves 54 of the header's 64 bytes; the next case drops all 64.
    cases.push_back({"cut inside the product header", good.substr(0, good.size() - 10)});
    cases.push_back({"cut before the product header", good.substr(0, productAt)});
    {
        // The first header claims far more data than the file holds.
        auto b = good;
        fw::put32(b, 56, 0xFFFFFFFF);
        cases.push_back({"first length past the end", b});
    }
    {
        auto b = good;
        // The length sits 56 bytes into the second header, at 136. Adding the 64-byte header to
        // 0xFFFFFFC0 gives 0 in 32 bits, so a walk that summed that way would stay on this header
        // forever.
        fw::put32(b, 64 + 16 + 56, 0xFFFFFFC0);
        cases.push_back({"payload length past the end", b});
    }
    {
        // Zero-length sections all the way: the walk moves on a header at a time.
        fw::Section first;
        first.productId = "k40";
        std::vector<fw::Section> sections{first};
        for (int i = 0; i < 200; ++i)
        {
            fw::Section empty;
            empty.kind = 2;
            empty.productId = "k40";
            empty.tag = "DATA";
            sections.push_back(empty);
        }
        cases.push_back({"only empty sections", fw::containerBytes(sections)});
    }

    for (const auto& c : cases)
    {
        const auto outcome = check(c.bytes, 0);
        EXPECT_EQ(outcome.form, -1) << c.what;
        expectUntouched(outcome.record);
    }
    // The undamaged container passes, which ties the refusals above to the damage.
    EXPECT_EQ(check(good, 0).form, 2);
}

TEST_F(FirmwareFileTest, ContainerIsNeverTakenForAPlainImage)
{
    // A container's first header that fails later is -1 even when the bytes
    // at 256 also form a valid plain block.
    auto bytes = fw::plainImage("K40", 3);
    // The header names k70 while kind 0 is asked for, and that mismatch makes the container fail.
    fw::Section k70;
    k70.productId = "k70";
    const auto header = fw::sectionBytes(k70);
    // The new header is as long as the 64 bytes it replaces, so the plain block at 256 keeps its
    // place.
    bytes.replace(0, 64, header);
    fw::put32(bytes, 56, 0);
    EXPECT_EQ(check(bytes, 0).form, -1);

    // Without "PRID" the same header is no container: the plain form applies.
    std::memcpy(bytes.data() + 18, "XXXX", 4);
    EXPECT_EQ(check(bytes, 0).form, 1);
}

TEST_F(FirmwareFileTest, MissingFileOrFolder)
{
    // One record goes through all three calls, so the single comparison at the end covers them
    // together.
    FWUpdateProcessRecord record = untouched();
    EXPECT_EQ(checkFirmwareFile(folder.getChildFile("none.bin"), record, 0), -1);
    EXPECT_EQ(checkFirmwareFile(folder, record, 0), -1);
    EXPECT_EQ(checkFirmwareFile(juce::File(), record, 0), -1);
    expectUntouched(record);
}

TEST_F(FirmwareFileTest, StreamInMemoryMatchesTheFile)
{
    const auto bytes = fw::transmitterContainer({2, 0, 3}, {5, 1});
    // With false the stream reads from bytes without copying them, so bytes has to outlive it.
    juce::MemoryInputStream stream(bytes.data(), bytes.size(), false);
    FWUpdateProcessRecord record;
    EXPECT_EQ(checkFirmwareStream(stream, record, 2), 2);
    EXPECT_EQ(record.newVersion.text, "[\"kusb\",2,0,3,\"v5.1\"]");
}
} // namespace
