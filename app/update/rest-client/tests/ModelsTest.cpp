/*
 * Checks the request and response models and the ModelBase conversions beneath them without any
 * network. Values go through JSON, plain text and multipart parts, and most tests compare the
 * serialized text, which fixes member order as well as content. A recurring point is the
 * difference between an unset field and one that is set but holds its default. Conversions report
 * bad input through their return value and still write a default, so many variables start at some
 * other value to make that write visible.
 */
#include "update/rest-client/ModelBase.h"
#include "update/rest-client/Object.h"
#include "update/rest-client/model/SoftwareUpdateRequest.h"
#include "update/rest-client/model/SoftwareUpdateResponse.h"

#include <gtest/gtest.h>

namespace
{
using namespace org::openapitools::client;
using model::ModelBase;
using model::SoftwareUpdateRequest;
using model::SoftwareUpdateResponse;

// The request body's text: only set fields, in the order of the wire form.
TEST(SoftwareUpdateRequest, WritesSetFieldsInOrder)
{
    struct Case
    {
        std::function<void(SoftwareUpdateRequest&)> fill;
        std::string json;
    };
    // The setters run in reverse in the second case, yet the text keeps its fixed order. An empty
    // string counts as set and is written. Quotes are escaped, while the two UTF-8 bytes of the
    // accented letter pass through unchanged.
    const Case cases[] = {
        {[](SoftwareUpdateRequest&) {}, "{}"},
        {[](SoftwareUpdateRequest& r)
         {
             r.setKusbVersion("4.0.0.0");
             r.setK70Version("3.0.0.0");
             r.setK40Version("2.0.0.0");
             r.setCcVersion("1.0.0.0");
         },
         R"({"cc_version":"1.0.0.0","k40_version":"2.0.0.0","k70_version":"3.0.0.0","kusb_version":"4.0.0.0"})"},
        {[](SoftwareUpdateRequest& r) { r.setK70Version(""); }, R"({"k70_version":""})"},
        {[](SoftwareUpdateRequest& r) { r.setCcVersion("\"quoted\" \xc3\xa9"); },
         "{\"cc_version\":\"\\\"quoted\\\" \xc3\xa9\"}"},
    };
    for (const auto& c : cases)
    {
        SoftwareUpdateRequest request;
        c.fill(request);
        EXPECT_EQ(request.toJson().serialize(), c.json);
    }
}

TEST(SoftwareUpdateResponse, StartsUnsetAtDefaults)
{
    const SoftwareUpdateResponse response;
    EXPECT_FALSE(response.ccVersionIsSet());
    EXPECT_FALSE(response.forceKusbFwUpdateIsSet());
    EXPECT_EQ(response.getK40FwLink(), "");
    EXPECT_FALSE(response.isForceK70FwUpdate());
    // The model as a whole counts as unset too, not just its fields.
    EXPECT_FALSE(response.isSet());
    EXPECT_EQ(response.toJson().serialize(), "{}");
}

// What each answer member does to its field, and to fromJson's result.
TEST(SoftwareUpdateResponse, ReadsMembersByTheJsonRules)
{
    const auto full = web::json::value::parse(R"({
        "cc_version": "2.0.0", "cc_link": "https://u.invalid/cc.exe", "force_cc_update": true,
        "k40_fw_version": "1.2.3.4", "k40_fw_link": "https://u.invalid/k40.bin", "force_k40_fw_update": false,
        "k70_fw_version": "7.0.0", "k70_fw_link": "https://u.invalid/k70.bin", "force_k70_fw_update": true,
        "kusb_fw_version": "9.9.9", "kusb_fw_link": "https://u.invalid/kusb.bin", "force_kusb_fw_update": true,
        "unknown": [1, 2]})");
    SoftwareUpdateResponse response;
    // The unknown member does not make the result false.
    EXPECT_TRUE(response.fromJson(full));
    EXPECT_EQ(response.getCcVersion(), "2.0.0");
    EXPECT_EQ(response.getCcLink(), "https://u.invalid/cc.exe");
    EXPECT_TRUE(response.isForceCcUpdate());
    EXPECT_EQ(response.getK40FwVersion(), "1.2.3.4");
    EXPECT_EQ(response.getK40FwLink(), "https://u.invalid/k40.bin");
    EXPECT_FALSE(response.isForceK40FwUpdate());
    // Here false came from the answer, so the flag is what separates it from the default.
    EXPECT_TRUE(response.forceK40FwUpdateIsSet());
    EXPECT_EQ(response.getK70FwVersion(), "7.0.0");
    EXPECT_EQ(response.getK70FwLink(), "https://u.invalid/k70.bin");
    EXPECT_TRUE(response.isForceK70FwUpdate());
    EXPECT_EQ(response.getKusbFwVersion(), "9.9.9");
    EXPECT_EQ(response.getKusbFwLink(), "https://u.invalid/kusb.bin");
    EXPECT_TRUE(response.isForceKusbFwUpdate());
    // Written back, in table order, without the unknown member.
    EXPECT_EQ(response.toJson().serialize(),
              R"({"cc_version":"2.0.0","cc_link":"https://u.invalid/cc.exe","force_cc_update":true,)"
              R"("k40_fw_version":"1.2.3.4","k40_fw_link":"https://u.invalid/k40.bin","force_k40_fw_update":false,)"
              R"("k70_fw_version":"7.0.0","k70_fw_link":"https://u.invalid/k70.bin","force_k70_fw_update":true,)"
              R"("kusb_fw_version":"9.9.9","kusb_fw_link":"https://u.invalid/kusb.bin","force_kusb_fw_update":true})");
}

TEST(SoftwareUpdateResponse, NullAbsentAndWronglyTypedMembers)
{
    SoftwareUpdateResponse response;
    // Four members have the wrong type and make the result false: a string and the number 1 where
    // booleans belong, a number where text belongs, and an object where text belongs. The null
    // member is not counted as an error.
    EXPECT_FALSE(response.fromJson(web::json::value::parse(
        R"({"cc_version": null, "force_cc_update": "yes", "k40_fw_version": 123, "k40_fw_link": "ok",
            "force_k70_fw_update": 1, "kusb_fw_link": {}})")));
    // Null and absent: unset, at the default.
    EXPECT_FALSE(response.ccVersionIsSet());
    EXPECT_FALSE(response.ccLinkIsSet());
    // Wrong type: the default, but set.
    EXPECT_TRUE(response.forceCcUpdateIsSet());
    EXPECT_FALSE(response.isForceCcUpdate());
    EXPECT_TRUE(response.k40FwVersionIsSet());
    EXPECT_EQ(response.getK40FwVersion(), "");
    EXPECT_TRUE(response.forceK70FwUpdateIsSet());
    EXPECT_FALSE(response.isForceK70FwUpdate());
    EXPECT_TRUE(response.kusbFwLinkIsSet());
    EXPECT_EQ(response.getKusbFwLink(), "");
    // The well-typed member beside them is taken.
    EXPECT_EQ(response.getK40FwLink(), "ok");
}

TEST(SoftwareUpdateResponse, NonObjectsSetNothing)
{
    for (const char* text : {"[]", R"([{"cc_version":"1.0.0"}])", "null", "\"text\"", "12", "true"})
    {
        SoftwareUpdateResponse response;
        // True even though nothing was read, so the return value alone does not prove that an
        // object arrived.
        EXPECT_TRUE(response.fromJson(web::json::value::parse(text))) << text;
        EXPECT_EQ(response.toJson().serialize(), "{}") << text;
    }
}

TEST(ModelBase, JsonConversionsReportTheTypeAndFillDefaults)
{
    using web::json::value;
    // Starts true so that the failed conversion further down visibly resets it to false. The
    // string "true" is not accepted as a JSON boolean.
    bool flag = true;
    EXPECT_TRUE(ModelBase::fromJson(value::boolean(true), flag));
    EXPECT_TRUE(flag);
    EXPECT_FALSE(ModelBase::fromJson(value::string("true"), flag));
    EXPECT_FALSE(flag);

    int32_t number = 7;
    EXPECT_TRUE(ModelBase::fromJson(value::number(-12), number));
    EXPECT_EQ(number, -12);
    // Each value fails for its own reason: 1.5 is no integer, 2 to the power of 40
    // (1,099,511,627,776) exceeds the 32-bit maximum of 2,147,483,647, and the others are no
    // numbers. The shift needs a 64-bit operand, since shifting a 32-bit int by 40 is undefined.
    for (const auto& wrong : {value::number(1.5), value::number(int64_t{1} << 40), value::string("3"), value::null()})
    {
        // Set again for each value; otherwise the zero left by the first would hide a later
        // conversion that writes nothing.
        number = 7;
        EXPECT_FALSE(ModelBase::fromJson(wrong, number)) << wrong.serialize();
        EXPECT_EQ(number, 0);
    }

    utility::string_t text = "old";
    EXPECT_FALSE(ModelBase::fromJson(value::number(5), text));
    EXPECT_EQ(text, "");
    EXPECT_TRUE(ModelBase::fromJson(value::string("new"), text));
    EXPECT_EQ(text, "new");

    EXPECT_EQ(ModelBase::toJson(int32_t{-3}).serialize(), "-3");
    EXPECT_EQ(ModelBase::toJson(false).serialize(), "false");
    EXPECT_EQ(ModelBase::toJson(utility::string_t("a\"b")).serialize(), R"("a\"b")");
}

TEST(ModelBase, TextConversions)
{
    struct Case
    {
        std::string text;
        bool ok;
        int32_t value;
    };
    // Leading space is allowed, but characters after the number are not: "4x" fails and yields 0,
    // not 4. 99999999999 has the right form but does not fit into 32 bits.
    for (const auto& c : std::vector<Case>{
             {"42", true, 42}, {" -7", true, -7}, {"4x", false, 0}, {"", false, 0}, {"99999999999", false, 0}})
    {
        int32_t value = 1;
        EXPECT_EQ(ModelBase::fromString(c.text, value), c.ok) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }

    bool flag = false;
    EXPECT_TRUE(ModelBase::fromString("true", flag));
    EXPECT_TRUE(flag);
    EXPECT_FALSE(ModelBase::fromString("maybe", flag));

    web::json::value json;
    EXPECT_TRUE(ModelBase::fromString(R"({"a":1})", json));
    EXPECT_EQ(json.at("a").as_integer(), 1);
    // Valid JSON text, yet reported as a failure, so a caller cannot read an explicit null this
    // way.
    EXPECT_FALSE(ModelBase::fromString("null", json));
    // A parse error comes back as false and does not leave the function as an exception.
    EXPECT_FALSE(ModelBase::fromString("{broken", json));
}

TEST(ModelBase, PartsCarryTheValueAsText)
{
    const auto part = ModelBase::toHttpContent("n", web::json::value::parse(R"({"k":[1,2]})"), "application/json");
    EXPECT_EQ(part->getContentDisposition(), "form-data");
    EXPECT_EQ(part->getName(), "n");
    EXPECT_EQ(part->getContentType(), "application/json");
    web::json::value back;
    // An assertion, because the comparison after it means nothing if the part could not be read.
    ASSERT_TRUE(ModelBase::fromHttpContent(part, back));
    EXPECT_EQ(back.serialize(), R"({"k":[1,2]})");
    // Read twice: the data is taken from its start each time.
    int32_t number = 0;
    const auto numberPart = ModelBase::toHttpContent("i", int32_t{-5});
    EXPECT_TRUE(ModelBase::fromHttpContent(numberPart, number));
    EXPECT_TRUE(ModelBase::fromHttpContent(numberPart, number));
    EXPECT_EQ(number, -5);

    // Another part under a new name keeps its disposition, type, file name and data.
    auto file = std::make_shared<api::HttpContent>();
    file->setContentDisposition("attachment");
    file->setContentType("application/octet-stream");
    file->setFileName("fw.bin");
    file->setData(std::make_shared<std::stringstream>("bytes"));
    const auto renamed = ModelBase::toHttpContent("upload", file);
    EXPECT_EQ(renamed->getName(), "upload");
    EXPECT_EQ(renamed->getContentDisposition(), "attachment");
    EXPECT_EQ(renamed->getContentType(), "application/octet-stream");
    EXPECT_EQ(renamed->getFileName(), "fw.bin");
    // Compares pointers: the new part shares the stream with the old one, so reading through
    // either moves the position for both.
    EXPECT_EQ(renamed->getData(), file->getData());
}

TEST(Models, MultipartRoundTripUnderAPrefix)
{
    SoftwareUpdateResponse written;
    written.setCcVersion("1.2.3");
    written.setForceK40FwUpdate(true);
    // Set to an empty string on purpose, to show that a set but empty field survives the round
    // trip.
    written.setKusbFwLink("");
    auto form = std::make_shared<api::MultipartFormData>();
    written.toMultipart(form, "answer");
    EXPECT_TRUE(form->containsContent("answer.cc_version"));
    EXPECT_TRUE(form->containsContent("answer.force_k40_fw_update"));
    // Unset fields add no part, which is how the reader can leave them unset again.
    EXPECT_FALSE(form->containsContent("answer.cc_link"));

    SoftwareUpdateResponse read;
    // Written under "answer" and read under "answer.": a missing dot is added and a present one is
    // not doubled.
    EXPECT_TRUE(read.fromMultipart(form, "answer."));
    EXPECT_EQ(read.toJson().serialize(), written.toJson().serialize());

    auto broken = std::make_shared<api::MultipartFormData>();
    // The text is no boolean, so reading fails, but the field still counts as set because its part
    // was there. With an empty prefix the part name has no leading dot.
    broken->addContent(ModelBase::toHttpContent("force_cc_update", utility::string_t("sometimes")));
    SoftwareUpdateResponse fromBroken;
    EXPECT_FALSE(fromBroken.fromMultipart(broken, ""));
    EXPECT_TRUE(fromBroken.forceCcUpdateIsSet());
}

TEST(Object, HoldsOnlyJsonObjects)
{
    model::Object object;
    // An array is refused with false here, whereas SoftwareUpdateResponse returns true for one and
    // sets nothing.
    EXPECT_FALSE(object.fromJson(web::json::value::parse("[1]")));
    EXPECT_FALSE(object.isSet());
    EXPECT_TRUE(object.fromJson(web::json::value::parse(R"({"x":"y"})")));
    EXPECT_TRUE(object.isSet());

    auto form = std::make_shared<api::MultipartFormData>();
    object.toMultipart(form, "p");
    // The whole object travels as one JSON part with the fixed name "object" after the prefix, not
    // as one part per member.
    ASSERT_TRUE(form->containsContent("p.object"));
    EXPECT_EQ(form->findContent("p.object")->getContentType(), "application/json");
    model::Object read;
    EXPECT_TRUE(read.fromMultipart(form, "p"));
    EXPECT_EQ(read.toJson().serialize(), R"({"x":"y"})");
    // No part named "other.object" exists, and a missing part makes the result false.
    EXPECT_FALSE(model::Object().fromMultipart(form, "other"));
}
} // namespace
