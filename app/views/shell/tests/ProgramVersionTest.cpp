// The one version, generated from the project's, is what the application
// reports, the settings page shows and the update request carries.

#include "norvik/Version.h"
#include "ui/MRImagesContainer.h"
#include "views/main/KalvostarMainView.h"
#include "views/settings/SettingsMainArea.h"
#include "views/shell/KalvostarApplication.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

namespace
{
// A private home for the application's instance lock, the previous one restored after.
class ScopedHome
{
public:
    ScopedHome()
    {
        for (const char* name : names)
            if (const char* value = std::getenv(name))
                previous[name] = value;
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/norvik-home-XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr)
            folder = juce::File(pattern);
        ::setenv("HOME", pattern.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (pattern + "/.config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (pattern + "/.local/share").c_str(), 1);
    }
    ~ScopedHome()
    {
        for (const char* name : names)
            if (const auto it = previous.find(name); it != previous.end())
                ::setenv(name, it->second.c_str(), 1);
            else
                ::unsetenv(name);
        folder.deleteRecursively();
    }
    juce::File folder;

private:
    static constexpr const char* names[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"};
    std::map<std::string, std::string> previous;
};
} // namespace

TEST(ProgramVersion, TheApplicationTheSettingsPageAndTheUpdateRequestAgree)
{
    const juce::String version(norvik::programVersion);
    ASSERT_TRUE(version.matchesWildcard("*.*.*", true)) << version;

    {
        ScopedHome home;
        ASSERT_TRUE(home.folder.isDirectory());
        KalvostarApplication application;
        EXPECT_EQ(application.getApplicationVersion(), version);
    }

    MRImagesContainer images;
    images.loadPendingImages();
    SettingsMainArea page(images, nullptr);
    page.initContent();
    EXPECT_EQ(page.softwareVersionLabel.getText(), version);

    // What the main view gives its update checker for the request.
    EXPECT_EQ(juce::String(KalvostarMainView::softwareVersion), version);
}
