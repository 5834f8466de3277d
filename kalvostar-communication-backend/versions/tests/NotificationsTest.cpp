// Notification decoding by decoder group: each case is fed to every version
// class; a class makes the calls of the outcome that names its group, and no
// call when none does.

#include <gtest/gtest.h>

#include <set>

#include "VersionTestSupport.h"

namespace norvik::kalvostar
{
namespace
{

using namespace testing;
using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;
using Groups = std::set<std::string>;

// The decoder groups, written down from the classes' versions.
struct Member
{
    int type;
    ApiVersion version;
    // Versions that share a name here are expected to make identical calls: NVH 0.9.6 through
    // 1.0.4 are all "H-0.9.6". A version without a row in this table is not fed the cases below.
    std::string group;
};

// clang-format off
const Member members[] = {
    {NVH,  {0, 9, 4},  "H-0.9.4"},
    {NVH,  {0, 9, 6},  "H-0.9.6"}, {NVH, {0, 9, 7}, "H-0.9.6"}, {NVH, {0, 9, 10}, "H-0.9.6"},
    {NVH,  {0, 9, 13}, "H-0.9.6"}, {NVH, {0, 9, 14}, "H-0.9.6"}, {NVH, {1, 0, 4}, "H-0.9.6"},
    {NVH,  {1, 0, 6},  "H-1.0.6"}, {NVH, {1, 0, 12}, "H-1.0.6"},
    {NVH,  {1, 0, 14}, "H-1.0.14"},
    {NVH,  {1, 1, 1},  "H-1.1"}, {NVH, {1, 1, 2}, "H-1.1"}, {NVH, {1, 1, 5}, "H-1.1"},
    {NVH,  {1, 1, 6},  "H-1.1"}, {NVH, {1, 1, 11}, "H-1.1"},
    {NVTX, {0, 9, 5},  "T-0.9.5"}, {NVTX, {0, 9, 7}, "T-0.9.5"}, {NVTX, {0, 9, 10}, "T-0.9.5"},
    {NVTX, {1, 0, 4},  "T-0.9.5"}, {NVTX, {1, 0, 6}, "T-0.9.5"}, {NVTX, {1, 0, 12}, "T-0.9.5"},
    {NVTX, {1, 0, 14}, "T-0.9.5"}, {NVTX, {1, 1, 2}, "T-0.9.5"},
    {NVTX, {1, 1, 11}, "T-1.1.11"},
};
// clang-format on

const Groups headphones = {"H-0.9.4", "H-0.9.6", "H-1.0.6", "H-1.0.14", "H-1.1"};
// Groups that answer a status record of the wrong length with fifteen zeros, and that pass on log
// texts.
const Groups from106 = {"H-1.0.6", "H-1.0.14", "H-1.1"};
// Groups that report the end of a gap file upload and turn the mode, link state and bluetooth
// texts into parameter changes.
const Groups from1014 = {"H-1.0.14", "H-1.1"};
// The headphone groups plus the newest transmitter group: records led by 6 reach the listener
// here, while "T-0.9.5" stays silent on them.
const Groups keyValues = {"H-0.9.4", "H-0.9.6", "H-1.0.6", "H-1.0.14", "H-1.1", "T-1.1.11"};
// Groups that decode whatever words a status record of the wrong length holds, instead of
// reporting zeros.
const Groups older = {"H-0.9.4", "H-0.9.6"};
const Groups everyone = {"H-0.9.4", "H-0.9.6", "H-1.0.6", "H-1.0.14", "H-1.1", "T-0.9.5", "T-1.1.11"};

// Puts the lead bytes before the text and adds no terminating zero, so a decoder has to go by the
// length it is given.
Bytes led(std::initializer_list<uint8_t> head, std::string_view text = {})
{
    Bytes bytes(head);
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
}

// A status record of fifteen little-endian words.
Bytes statusRecord(std::initializer_list<std::pair<int, uint16_t>> words, std::size_t length = 32)
{
    // Starting from zeros, a case names only the words it cares about. The default of 32 bytes is
    // the two lead bytes plus fifteen words of two bytes.
    Bytes bytes(length, 0);
    bytes[0] = 2;
    bytes[1] = 1;
    for (const auto& [i, w] : words)
    {
        // A word is written only if its high byte also fits. With length 7, words 0 and 1 fill
        // bytes 2 to 5, while word 2 would need bytes 6 and 7 and is left out, so byte 6 stays
        // zero.
        if (std::size_t(2 + 2 * i + 1) < length)
        {
            bytes[2 + 2 * i] = uint8_t(w & 0xFF);
            // Low byte first, whatever the host's byte order: 0xFF38 becomes 0x38, 0xFF, which the
            // status cases expect to be read as -200 and reported as -2.
            bytes[3 + 2 * i] = uint8_t(w >> 8);
        }
    }
    return bytes;
}

// One expected result and the groups that share it. A case needs several of these when groups
// decode the same bytes differently.
struct Outcome
{
    Groups groups;
    // In the order they are made: a successful upload gives "uploadTick" first and
    // "uploadFinished" second.
    Lines calls;
};

// One notification and what is expected of each group. An empty outcome list means that the bytes
// must be ignored by every class.
struct Case
{
    const char* what;
    Bytes bytes;
    // A group should be named in one outcome only, since callsOf() stops at the first that
    // contains it.
    std::vector<Outcome> outcomes;

    // The calls a class of this group makes; none when no outcome names it.
    Lines callsOf(const std::string& group) const
    {
        // For "status record, words by version", "H-1.1" finds the first outcome, whose last value
        // is 1, while "H-0.9.6" finds the second, where it is 0.
        for (const auto& o : outcomes)
            if (o.groups.count(group))
                return o.calls;
        // No outcome names the group, so the test demands silence. This is how a headphone-only
        // case also checks that the transmitter classes make no call.
        return {};
    }
};

// The line for a status record in which all fifteen values are zero.
const std::string zeros = "status 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0";

// clang-format off
const Case cases[] = {
    {"empty", {}, {}},
    {"report without sub-type", {2}, {}},
    {"device event", {0, 7, 1, 0, 0}, {{headphones, {"event 7 1"}}}},
    {"device event cut short", {0, 7, 1}, {}},
    {"device event too long", {0, 7, 1, 0, 0, 0}, {}},
    {"five bytes led by 1", {1, 7, 1, 0, 0}, {}},
    {"led by 3", {3, 1, 2, 3}, {}},
    {"led by l", led({'l'}, "og"), {}},
    {"key and value", led({6}, "mode=1"), {{keyValues, {"param mode=1"}}}},
    {"value with a second =", led({6}, "a=b=c"), {{keyValues, {"param a=b=c"}}}},
    {"empty key", led({6}, "=1"), {{keyValues, {"param =1"}}}},
    {"key without value", led({6}, "mode"), {}},
    {"path key and value", led({2, 0}, "x/gap/lg=1"), {{headphones, {"param /gap/lg=1"}}}},
    {"path with = before /", led({2, 0}, "a=1/b"), {}},
    {"path without =", led({2, 0}, "/gap/lg"), {}},
    {"status record", statusRecord({{0, 0xFF38}, {7, 0xFFFF}}),
     {{headphones, {"status -2 0 0 0 0 0 0 65535 0 0 0 0 0 0 0"}}}},
    {"status record, words by version", statusRecord({{0, 100}, {1, 0xFFFF}, {3, 250}, {8, 2}, {11, 1}, {12, 1}, {13, 3}, {14, 100}}),
     {{from106, {"status 1 -0.01 0 2.5 0 0 0 0 2 0 0 0.01 1 3 1"}},
      {{"H-0.9.6"}, {"status 1 -0.01 0 2.5 0 0 0 0 2 0 0 0.01 1 3 0"}},
      {{"H-0.9.4"}, {"status 1 -0.01 0 2.5 0 0 0 0 2 0 0 0.01 0 0 0"}}}},
    {"status record one byte short", statusRecord({{0, 0xFF38}}, 31),
     {{from106, {zeros}}, {older, {"status -2 0 0 0 0 0 0 0 0 0 0 0 0 0 0"}}}},
    {"status record one byte long", statusRecord({{0, 0xFF38}}, 33),
     {{from106, {zeros}}, {older, {"status -2 0 0 0 0 0 0 0 0 0 0 0 0 0 0"}}}},
    {"status record cut after three bytes of words", statusRecord({{0, 0xFF38}, {1, 0x0102}, {2, 9}}, 7),
     {{from106, {zeros}}, {older, {"status -2 2.58 0 0 0 0 0 0 0 0 0 0 0 0 0"}}}},
    {"meter record", {2, 6, 0x13, 255, 0, 0, 0, 0},
     {{{"H-1.1"}, {"status 0 -70 30 30 0 0 30 1 1 0 0 0 1 1 0"}},
      {{"H-1.0.14"}, {"status 0 -60 40 40 0 0 40 1 1 0 0 0 1 1 0"}}}},
    {"meter record cut short", {2, 6, 0x13, 255, 0, 0, 0},
     {{{"H-1.1"}, {"status -70 -70 30 30 0 0 30 0 0 0 0 0 0 0 0"}},
      {{"H-1.0.14"}, {"status -60 -60 40 40 0 0 40 0 0 0 0 0 0 0 0"}}}},
    {"log text", led({2, 5}, "boot ok"), {{from106, {"log boot ok"}}}},
    {"upload end", led({2, 9}, "gap_file_upl 0"), {{from1014, {"gapFileUploadFinished"}}}},
    {"upload end, not done", led({2, 9}, "gap_file_upl 1"), {}},
    {"upload end too short for byte 15", led({2, 9}, "gap_file_upl0"), {}},
    {"download success", led({'s'}, "download_success"), {{everyone, {"downloadFinished"}}}},
    {"upload success", led({'s'}, "upload_success"), {{everyone, {"uploadTick", "uploadFinished"}}}},
    {"upload success with a blank", led({'s'}, "upload_success "), {}},
    {"upload tick", led({'s'}, "upload_tick"), {{everyone, {"uploadTick"}}}},
    {"next sequence", led({'s'}, "upload_next_seq 5"), {}},
    {"battery", led({'s'}, "status_batt 85 x 1 x 0 x 1"), {{headphones, {"battery 85 101"}}}},
    {"battery, seven tokens", led({'s'}, "status_batt 85 x 1 x 0 x"), {{headphones, {"battery 85 100"}}}},
    {"battery, six tokens", led({'s'}, "status_batt 85 x 1 x 0"), {}},
    {"signal strength", led({'s'}, "status_uwb_rssi 63"), {{headphones, {"rssi 63"}}}},
    {"signal strength without number", led({'s'}, "status_uwb_rssi"), {{headphones, {"rssi 0"}}}},
    {"signal strength overflowing", led({'s'}, "status_uwb_rssi 99999999999999999999999"), {{headphones, {"rssi -1"}}}},
    {"mode of the transmitter", led({'s'}, "status_mode_remote 1"), {{from1014, {"param mode_remote=1"}}}},
    {"link state, blanks trimmed", led({'s'}, "status_uwb_conn  1 "), {{from1014, {"param status_uwb_conn=1"}}}},
    {"bluetooth pairing", led({'s'}, "status_bt_discover 0"), {{from1014, {"param bt_discover=0"}}}},
    {"bluetooth link", led({'s'}, "status_bt_conn 1"), {{from1014, {"param status_bt_conn=1"}}}},
    {"transfer start", led({4, '3', 0x01, 0x00, 0x00}, "ab"), {{headphones, {"downloadStarted ab 65536"}}}},
    {"transfer data", {4, 'D', 0x00, 0x01, 0x02, 9, 9, 9}, {{headphones, {"chunk 258 3"}}}},
    {"transfer record too short", {4, '3', 0x01, 0x00, 0x00}, {}},
    {"transfer of another kind", {4, 'X', 0, 0, 0, 1}, {}},
    {"batch", {5, 4, 0, 9, 2, 0, 0}, {{headphones, {"event 9 2"}}}},
    {"batch of two, the second cut", {5, 4, 0, 9, 2, 0, 0, 4, 0, 1}, {{headphones, {"event 9 2"}}}},
    {"batch record cut", {5, 4, 0, 9, 2, 0}, {}},
    {"batch in a batch", {5, 6, 5, 4, 0, 9, 2, 0, 0}, {{headphones, {"event 9 2"}}}},
    {"batch of status texts", led({5, 16, 's'}, "download_success"), {{everyone, {"downloadFinished"}}}},
};
// clang-format on

TEST(Notifications, EachDecoderGroupDecodesAsItsVersionsDo)
{
    // Runs the full product of cases and versions, so a new case is checked against each listed
    // class without further code.
    for (const auto& c : cases)
    {
        for (const auto& m : members)
        {
            // A failure inside the loops would otherwise not tell which bytes and which version it
            // belongs to.
            SCOPED_TRACE(std::string(c.what) + " on " + std::to_string(m.type) + " " + m.version.toString());
            // A new unit and listener for each pair, so nothing decoded or recorded in one case
            // can show up in the next.
            Unit unit(m.type, m.version);
            LineRecordingListener listener;
            // The recorder implements both listener interfaces and is passed in both places, so
            // transfer calls and device notifications land in one list in the order they are made.
            unit.session->onNotification(&listener, c.bytes.data(), c.bytes.size(), &listener);
            // Comparing whole lists also catches extra calls, missing calls and a changed order.
            EXPECT_EQ(listener.calls, c.callsOf(m.group));
        }
    }
}

// The first half checks which device pointer the listener gets, the second that null can be passed
// for both parties.
TEST(Notifications, TheDeviceReachesTheListenerAndNullPartiesAreSkipped)
{
    struct Device : FakeKalvostarDevice
    {
        Device() : FakeKalvostarDevice(0) {}
    } device;
    struct Listener : LineRecordingListener
    {
        // Starts as null, so the comparison below fails if the listener is not called at all.
        IKalvostarDevice* seen = nullptr;
        // Replaces the recording override, as only the pointer matters here.
        void uwbRssiReceived(IKalvostarDevice* d, int) override { seen = d; }
    } listener;
    // The unit brings its own fake device, but the session must report the one passed with the
    // notification, which is the separate object above.
    Unit unit(NVH, {1, 1, 11});
    const Bytes rssi = led({'s'}, "status_uwb_rssi 5");
    unit.session->onNotification(&device, rssi.data(), rssi.size(), &listener);
    EXPECT_EQ(listener.seen, &device);

    // The signal strength is meant for the notification listener, the other two for the transfer
    // side, so both null pointers are met. There is nothing to compare: the test passes when the
    // calls return.
    for (const auto& bytes : {rssi, led({'s'}, "upload_success"), Bytes{4, '3', 0, 0, 1, 'a'}})
        unit.session->onNotification(nullptr, bytes.data(), bytes.size(), nullptr);
}

// The listener throws once with a standard exception and once with something else, and both must
// end inside onNotification().
TEST(Notifications, NothingAListenerThrowsLeavesTheNotificationThread)
{
    struct Throwing : LineRecordingListener
    {
        void parameterChanged(IKalvostarDevice*, const std::string&, const std::string&) override
        {
            throw std::runtime_error("Variant type mismatch. Expected unt32_t.");
        }
        // An int does not derive from std::exception, so a handler for that type alone would let
        // it through.
        void downloadFinished() override { throw 42; }
    } listener;
    // Created before the notifications are sent, so that it is in place when the exceptions are
    // logged.
    CapturingLogger log;
    Unit unit(NVH, {1, 1, 11});
    // The first text ends in parameterChanged(), the second in downloadFinished(), so each of the
    // two throwing methods runs once.
    for (const auto& bytes : {led({6}, "usb_sample_rate=fast"), led({'s'}, "download_success")})
        EXPECT_NO_THROW(unit.session->onNotification(&listener, bytes.data(), bytes.size(), &listener));
    // One line for each exception: they must be logged, not silently swallowed, and nothing else
    // may be logged while this logger captures.
    EXPECT_EQ(log.lines.size(), 2u);
}

} // namespace
} // namespace norvik::kalvostar
