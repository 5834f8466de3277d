/*
 * Watches over a transfer that is done elsewhere: the worker only waits and checks for silence.
 * setProgress renews the time stamp, while finish and setFailed store the outcome and wake the
 * worker. threadComplete then turns the outcome into a text, hands it to onComplete and deletes
 * the object.
 */
#include "views/dialogs/ProgressBackgroundThread.h"

ProgressBackgroundThread::ProgressBackgroundThread(juce::Component* owner, const juce::String& title,
                                                   const juce::String& status, const juce::String& name)
    : juce::ThreadWithProgressWindow(title, true, true, 2000, "Cancel", owner),
      impl(std::make_shared<Impl>(Impl{owner})), fileName(name)
{
    setStatusMessage(status);
}

ProgressBackgroundThread::~ProgressBackgroundThread()
{
    // Signal, wake, then wait without a time limit: run uses members that must not go before it
    // returns.
    signalThreadShouldExit();
    notify();
    waitForThreadToExit(-1);
    masterReference.clear();
}

void ProgressBackgroundThread::setProgress(double value)
{
    lastSignMs = juce::Time::currentTimeMillis();
    juce::ThreadWithProgressWindow::setProgress(value);
}

void ProgressBackgroundThread::setFailed(bool isFailed)
{
    // false only clears the flag; the worker goes on.
    failed = isFailed;
    if (!isFailed)
        return;
    rate = 0.0f;
    signalThreadShouldExit();
    notify();
}

void ProgressBackgroundThread::finish(float rateKBitPerSecond)
{
    // Stored before the signal, so that threadComplete finds it.
    rate = rateKBitPerSecond;
    signalThreadShouldExit();
    notify();
}

void ProgressBackgroundThread::run()
{
    startTimeMs = juce::Time::currentTimeMillis();
    // Without this start value the stamp would still be 0 and the first check would time out.
    lastSignMs = startTimeMs.load();
    juce::ThreadWithProgressWindow::setProgress(-1.0);
    setStatusMessage(statusVerb + " " + fileName);
    while (!threadShouldExit())
    {
        // notify cuts this short; otherwise silence is noticed up to about 100 ms late.
        wait(100);
        // Silence since the last report, not the whole time: long files are fine while chunks arrive.
        if (juce::Time::currentTimeMillis() - lastSignMs.load() > timeoutMs.load())
        {
            failed = true;
            rate = 0.0f;
            break;
        }
    }
}

juce::String ProgressBackgroundThread::composeResultText(bool cancelled, bool isFailed, const juce::String& operation,
                                                         const juce::String& verb, const juce::String& name,
                                                         float rateKBit)
{
    // Cancelling wins over a failure.
    if (cancelled)
        return operation + " canceled!";
    if (isFailed)
        return "Error during " + operation + "!\n\"" + name + "\"";
    return verb + " of file \"" + name + "\" finished OK.\nRate: " + juce::String(rateKBit) + " kBit/s";
}

void ProgressBackgroundThread::threadComplete(bool userPressedCancel)
{
    const auto text =
        composeResultText(userPressedCancel, failed.load(), operationName, statusVerb, fileName, rate.load());
    // Cleared before the callback, so weak references held by the owner already give null there.
    masterReference.clear();
    if (onComplete)
        onComplete(resultTitle, text);
    delete this;
}
