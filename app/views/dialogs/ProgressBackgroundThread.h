#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>

// The modal progress window for a file that the headphones send to the program.
// The owner makes it with new, starts it with launchThread, feeds it progress and
// ends it with finish or setFailed; once the worker has stopped it deletes itself
// (keep only a juce::WeakReference to it). A worker that hears nothing for
// timeoutMs marks the transfer failed and ends.
class ProgressBackgroundThread : public juce::ThreadWithProgressWindow
{
public:
    static constexpr juce::int64 defaultTimeoutMs = 5000;

    ProgressBackgroundThread(juce::Component* owner, const juce::String& title, const juce::String& status,
                             const juce::String& fileName);
    ~ProgressBackgroundThread() override;

    // The bar's value (negative: a moving bar); also counts as a sign of life.
    void setProgress(double value);
    // true marks the transfer failed (rate 0) and ends the worker.
    void setFailed(bool failed);
    // Stores the rate in kBit/s and ends the worker.
    void finish(float rateKBitPerSecond);

    void run() override;
    void threadComplete(bool userPressedCancel) override;

    bool hasFailed() const { return failed.load(); }
    float getRate() const { return rate.load(); }
    const juce::String& getFileName() const { return fileName; }
    // What the transfer came to, made when the worker has stopped; "Download result" is its title.
    const juce::String& getResultTitle() const { return resultTitle; }
    static juce::String composeResultText(bool cancelled, bool failed, const juce::String& operation,
                                          const juce::String& verb, const juce::String& fileName, float rate);

    // Called with the result text just before the object deletes itself.
    std::function<void(const juce::String& title, const juce::String& text)> onComplete;

    std::atomic<juce::int64> timeoutMs{defaultTimeoutMs};

private:
    struct Impl
    {
        juce::Component::SafePointer<juce::Component> owner;
    };

    std::shared_ptr<Impl> impl;
    std::atomic<bool> failed{false};
    std::atomic<juce::int64> startTimeMs{0};
    std::atomic<juce::int64> lastSignMs{0};
    const juce::String fileName;
    const juce::String resultTitle{"Download result"};
    const juce::String operationName{"Download"};
    const juce::String statusVerb{"Downloading"};
    std::atomic<float> rate{0.0f};

    JUCE_DECLARE_WEAK_REFERENCEABLE(ProgressBackgroundThread)
    JUCE_DECLARE_NON_COPYABLE(ProgressBackgroundThread)
};
