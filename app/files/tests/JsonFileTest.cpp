#include "TestEnvironment.h"

#include "files/NVJSONFileHandler.h"

#include <csignal>
#include <sys/resource.h>

namespace
{
class JsonFileTest : public FilesTest
{
protected:
    juce::File folder() const { return home.getChildFile("json"); }
    juce::File target() const { return folder().getChildFile("Data.json"); }

    juce::var bigValue() const
    {
        juce::Array<juce::var> items;
        for (int i = 0; i < 4000; ++i)
            items.add(juce::String::repeatedString("x", 32));
        auto* object = new juce::DynamicObject();
        object->setProperty("items", items);
        return juce::var(object);
    }

    std::vector<juce::File> asideFiles() const
    {
        std::vector<juce::File> found;
        for (const auto& f : folder().findChildFiles(juce::File::findFiles, false, "Data.unreadable-*.json"))
            found.push_back(f);
        return found;
    }

    static constexpr const char* oldContent = "{\r\n  \"kept\": true\r\n}";
};

TEST_F(JsonFileTest, WritesTheMultiLineLayoutWithCrLf)
{
    auto* inner = new juce::DynamicObject();
    inner->setProperty("name", juce::String::fromUTF8("N\xc3\xa4me"));
    inner->setProperty("empty", juce::Array<juce::var>());

    juce::Array<juce::var> list;
    list.add(1);
    list.add(juce::var(inner));

    auto* root = new juce::DynamicObject();
    root->setProperty("list", list);
    root->setProperty("ratio", 0.25);
    root->setProperty("flag", false);

    ASSERT_TRUE(folder().createDirectory().wasOk());
    ASSERT_TRUE(NVJSONFileHandler::writeJsonFile(target(), juce::var(root)).wasOk());

    EXPECT_EQ(readBytes(target()), "{\r\n"
                                   "  \"list\": [\r\n"
                                   "    1,\r\n"
                                   "    {\r\n"
                                   "      \"name\": \"N\\u00e4me\",\r\n"
                                   "      \"empty\": []\r\n"
                                   "    }\r\n"
                                   "  ],\r\n"
                                   "  \"ratio\": 0.25,\r\n"
                                   "  \"flag\": false\r\n"
                                   "}");
    EXPECT_FALSE(target().getSiblingFile("Data.json.tmp").exists());
}

juce::var nestedArrays(int depth)
{
    juce::var value = juce::Array<juce::var>();
    for (int i = 1; i < depth; ++i)
        value = juce::Array<juce::var>(value);
    return value;
}

juce::var textsWithBrackets()
{
    juce::Array<juce::var> texts;
    texts.add(juce::String::repeatedString("[", 600) + "\"");
    texts.add(juce::String::repeatedString("{", 600) + "'\"");
    return texts;
}

TEST_F(JsonFileTest, ReadsOrReportsWhyNot)
{
    struct Case
    {
        const char* what;
        enum
        {
            none,
            folder,
            file
        } kind;
        std::string bytes;
        bool ok;
        const char* error;        // part of the error text
        std::string expectedJson; // JSON text of the value after the call
    };
    const Case cases[] = {
        {"missing file", Case::none, "", false, "File not found", "\"untouched\""},
        {"folder", Case::folder, "", false, "File not found", "\"untouched\""},
        {"syntax error", Case::file, "{ \"a\": tru }", false, "1:8: error: Syntax error", "\"untouched\""},
        {"not an object or array", Case::file, "true", false, "1:1: error: Expected '{' or '['", "\"untouched\""},
        {"empty", Case::file, "", true, "", "null"},
        {"blank", Case::file, "  \r\n", true, "", "null"},
        {"object", Case::file, "{\"a\": 1}", true, "", "{\"a\": 1}"},
        {"UTF-8 with byte-order mark", Case::file, "\xef\xbb\xbf[\"\xc3\xa4\"]", true, "", "[\"\\u00e4\"]"},
        {"UTF-16 with byte-order mark", Case::file, std::string("\xff\xfe[\0\"\0x\0\"\0]\0", 12), true, "", "[\"x\"]"},
        {"nested too deeply", Case::file, std::string(100000, '['), false, "Nested deeper than 512 levels",
         "\"untouched\""},
        {"nested to the limit", Case::file, std::string(512, '[') + std::string(512, ']'), true, "",
         juce::JSON::toString(nestedArrays(512), true).toRawUTF8()},
        {"brackets inside texts", Case::file,
         "[\"" + std::string(600, '[') + "\\\"\", '" + std::string(600, '{') + "\\'\"']", true, "",
         juce::JSON::toString(textsWithBrackets(), true).toRawUTF8()},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        target().deleteRecursively();
        if (c.kind == Case::folder)
            ASSERT_TRUE(target().createDirectory().wasOk());
        else if (c.kind == Case::file)
            writeBytes(target(), c.bytes);

        juce::var value("untouched");
        const auto result = NVJSONFileHandler::readJsonFile(target(), value);

        EXPECT_EQ(result.wasOk(), c.ok);
        EXPECT_TRUE(result.getErrorMessage().contains(c.error)) << result.getErrorMessage();
        EXPECT_EQ(juce::JSON::toString(value, true), juce::String(c.expectedJson.c_str()));
    }
}

TEST_F(JsonFileTest, MissingFolderFailsAndCreatesNothing)
{
    const auto result = NVJSONFileHandler::writeJsonFile(target(), juce::var(new juce::DynamicObject()));

    EXPECT_EQ(result.getErrorMessage(), "Could not create file output stream.");
    EXPECT_FALSE(folder().exists());
}

TEST_F(JsonFileTest, FullDiskReportsTheFailureAndKeepsTheOldFile)
{
    writeBytes(target(), oldContent);

    // The file-size limit makes the write fail the way a full disk does.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit original{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &original), 0);
    rlimit small = original;
    small.rlim_cur = 1000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);

    const auto result = NVJSONFileHandler::writeJsonFile(target(), bigValue());

    ::setrlimit(RLIMIT_FSIZE, &original);
    std::signal(SIGXFSZ, SIG_DFL);

    EXPECT_TRUE(result.failed());
    EXPECT_EQ(readBytes(target()), oldContent);
    EXPECT_FALSE(target().getSiblingFile("Data.json.tmp").exists());
}

TEST_F(JsonFileTest, CrashInTheMiddleOfAWriteLeavesTheOldFile)
{
    // Forked without re-running the test, so the child writes in this test's HOME.
    GTEST_FLAG_SET(death_test_style, "fast");
    writeBytes(target(), oldContent);

    // The process is killed by the file-size signal half-way through the text.
    EXPECT_EXIT(
        {
            rlimit small{};
            ::getrlimit(RLIMIT_FSIZE, &small);
            small.rlim_cur = 1000;
            ::setrlimit(RLIMIT_FSIZE, &small);
            NVJSONFileHandler::writeJsonFile(target(), bigValue());
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGXFSZ), "");

    EXPECT_EQ(readBytes(target()), oldContent);
    juce::var value;
    EXPECT_TRUE(NVJSONFileHandler::readJsonFile(target(), value).wasOk());
}

TEST_F(JsonFileTest, ReplacingAnUnreadableFileKeepsItAside)
{
    struct Case
    {
        const char* what;
        std::string oldBytes;
        bool failsSoundness;
        bool keptAside;
    };
    const Case cases[] = {
        {"not JSON", "{ broken", false, true},
        {"parses but the handler cannot read it", "[1, 2]", true, true},
        {"nested too deeply to parse", std::string(100000, '['), false, true},
        {"sound file", "{\"a\": 1}", false, false},
        {"blank file", "\r\n", false, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        folder().deleteRecursively();
        writeBytes(target(), c.oldBytes);

        const auto isSound = [&](const juce::var&) { return !c.failsSoundness; };
        ASSERT_TRUE(NVJSONFileHandler::writeJsonFile(target(), juce::var(new juce::DynamicObject()), isSound).wasOk());

        EXPECT_EQ(readBytes(target()), "{\r\n}");
        const auto aside = asideFiles();
        ASSERT_EQ(aside.size(), c.keptAside ? 1u : 0u);
        if (c.keptAside)
        {
            EXPECT_EQ(readBytes(aside.front()), c.oldBytes);
        }
    }
}
} // namespace
