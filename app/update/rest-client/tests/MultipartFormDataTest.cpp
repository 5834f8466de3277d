/*
 * Checks the bytes a multipart form writes, the boundary it makes up and its lookup by name.
 * part() builds one content object from plain texts and bytesOf() turns a whole form into a
 * string. The boundary is random, so expected texts are put together from getBoundaryText() of the
 * very form under test.
 */
#include "update/rest-client/MultipartFormData.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

namespace
{
using org::openapitools::client::api::HttpContent;
using org::openapitools::client::api::MultipartFormData;

// Empty names, file names and content types are passed on as they are; the first test relies on
// the writer leaving out the matching attribute or header line.
std::shared_ptr<HttpContent> part(const std::string& disposition, const std::string& name, const std::string& file,
                                  const std::string& type, const std::string& data)
{
    auto content = std::make_shared<HttpContent>();
    content->setContentDisposition(disposition);
    content->setName(name);
    content->setFileName(file);
    content->setContentType(type);
    content->setData(std::make_shared<std::stringstream>(data));
    return content;
}

std::string bytesOf(MultipartFormData& form)
{
    std::ostringstream out;
    form.writeToStream(out);
    return out.str();
}

TEST(MultipartFormData, WritesPartsAndTheClosingLine)
{
    MultipartFormData form;
    const std::string b = form.getBoundaryText();
    // The explicit length 7 keeps the leading zero byte, which would otherwise end the literal at
    // once. A line break and two dashes, the start of a delimiter, show that data is copied
    // unescaped.
    const std::string binary("\x00\xff\r\n--x", 7);
    form.addContent(part("form-data", "field", "", "", "value"));
    form.addContent(part("form-data", "file", "nvh_1.2.3.bin", "application/octet-stream", binary));
    form.addContent(part("inline", "", "", "", ""));

    // Each delimiter begins with its own line break, so the form opens with one, and the empty
    // last part is followed directly by the closing delimiter.
    const std::string expected = "\r\n--" + b + "\r\n" +
                                 "Content-Disposition: form-data; name=\"field\"\r\n"
                                 "\r\n"
                                 "value" +
                                 "\r\n--" + b + "\r\n" +
                                 "Content-Disposition: form-data; name=\"file\"; filename=\"nvh_1.2.3.bin\"\r\n"
                                 "Content-Type: application/octet-stream\r\n"
                                 "\r\n" +
                                 binary + "\r\n--" + b + "\r\n" + "Content-Disposition: inline\r\n" + "\r\n" +
                                 "\r\n--" + b + "--\r\n";
    EXPECT_EQ(bytesOf(form), expected);
    // The parts' data is read from its start each time.
    EXPECT_EQ(bytesOf(form), expected);
}

TEST(MultipartFormData, EmptyFormIsTheClosingLineAlone)
{
    MultipartFormData form;
    EXPECT_EQ(bytesOf(form), "\r\n--" + form.getBoundaryText() + "--\r\n");
}

// Random version 4 UUIDs in the 8-4-4-4-12 lower-case form.
TEST(MultipartFormData, BoundariesAreFreshVersion4Uuids)
{
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i)
    {
        const std::string boundary = MultipartFormData().getBoundaryText();
        // Must end the test on a mismatch, since the fixed positions read below could lie outside
        // a shorter text.
        ASSERT_EQ(boundary.size(), 36u) << boundary;
        for (size_t at = 0; at < boundary.size(); ++at)
        {
            if (at == 8 || at == 13 || at == 18 || at == 23)
                EXPECT_EQ(boundary[at], '-') << boundary;
            else
                EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(boundary[at])) &&
                            !std::isupper(static_cast<unsigned char>(boundary[at])))
                    << boundary;
        }
        // Position 14 starts the third group (8 + 1 + 4 + 1) and holds the version digit. Position
        // 19 starts the fourth, where the variant bits leave only 8, 9, a or b.
        EXPECT_EQ(boundary[14], '4') << boundary;
        EXPECT_NE(std::string("89ab").find(boundary[19]), std::string::npos) << boundary;
        seen.insert(boundary);
    }
    EXPECT_EQ(seen.size(), 50u);
}

TEST(MultipartFormData, LaterPartOfTheSameNameTakesTheLookup)
{
    MultipartFormData form;
    const auto first = part("form-data", "a", "", "", "1");
    const auto second = part("form-data", "a", "", "", "2");
    form.addContent(first);
    form.addContent(second);
    EXPECT_TRUE(form.containsContent("a"));
    EXPECT_FALSE(form.containsContent("b"));
    // Compares pointers, so the second object itself must come back, not one with equal fields.
    EXPECT_EQ(form.findContent("a"), second);
    EXPECT_EQ(form.findContent("b"), nullptr);
    // Both are still written.
    const std::string bytes = bytesOf(form);
    // The blank line before and the line break after tie the digit to a whole part body; a bare
    // "1" could also turn up in the random boundary.
    EXPECT_NE(bytes.find("\r\n\r\n1\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("\r\n\r\n2\r\n"), std::string::npos);
}
} // namespace
