// Feeds arbitrary bytes, as the content of Settings.json and of
// KnownDevices.json, to the two loaders and to a save over them, as a start
// of the program with a damaged or hand-edited file would. Besides crashes
// and memory errors it stops on a saved file that does not read back: loading
// it and saving again must give the same bytes and keep nothing aside.

#include "files/KVPersistanceSettingsHandler.h"
#include "files/KnownDevicesStore.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{
// Files in memory where there is such a folder: every save waits for the disk.
class ScratchFolder
{
public:
    ScratchFolder()
    {
        const juce::File shm("/dev/shm");
        const auto base = shm.isDirectory() ? shm : juce::File::getSpecialLocation(juce::File::tempDirectory);
        folder = base.getChildFile("norvik-files-fuzz-" + juce::String(static_cast<int>(::getpid())));
        folder.deleteRecursively();
        folder.createDirectory();
    }
    ~ScratchFolder() { folder.deleteRecursively(); }

    void empty() const
    {
        for (const auto& child : folder.findChildFiles(juce::File::findFilesAndDirectories, false))
            child.deleteRecursively();
    }

    juce::File folder;
};

void require(bool holds, const char* what)
{
    if (holds)
        return;
    std::fprintf(stderr, "files_load_fuzz: %s\n", what);
    std::abort();
}

int filesKeptAside(const juce::File& folder)
{
    return folder.getNumberOfChildFiles(juce::File::findFiles, "*.unreadable-*");
}

void settingsFrom(const juce::File& file)
{
    KVPersistanceSettingsHandler settings(file);
    settings.load();
    require(settings.save().wasOk(), "settings: save failed");

    KVPersistanceSettingsHandler reread(file);
    require(reread.load().wasOk(), "settings: the saved file does not load");
    require(reread.tooltipsEnabled == settings.tooltipsEnabled && reread.onboardingShown == settings.onboardingShown &&
                reread.autoCheckForUpdates == settings.autoCheckForUpdates &&
                reread.sendUsageData == settings.sendUsageData,
            "settings: the saved file reads back other values");
}

void knownDevicesFrom(const juce::File& file)
{
    KnownDevicesStore store(file);
    store.load();
    store.isAutoConnect("A1");
    store.findDevice({});
    store.getMostRecentRecord();
    require(store.save().wasOk(), "known devices: save failed");
    const auto saved = file.loadFileAsString();

    KnownDevicesStore reread(file);
    require(reread.load().wasOk(), "known devices: the saved file does not load");
    const auto asideBefore = filesKeptAside(file.getParentDirectory());
    require(reread.save().wasOk(), "known devices: saving what was read back failed");
    require(filesKeptAside(file.getParentDirectory()) == asideBefore, "known devices: a saved file was kept aside");
    require(file.loadFileAsString() == saved, "known devices: saving what was read back gives other text");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const ScratchFolder scratch;
    scratch.empty();

    for (const char* name : {"Settings.json", "KnownDevices.json"})
        require(scratch.folder.getChildFile(name).replaceWithData(data, size), "could not write the input");

    settingsFrom(scratch.folder.getChildFile("Settings.json"));
    knownDevicesFrom(scratch.folder.getChildFile("KnownDevices.json"));
    return 0;
}
