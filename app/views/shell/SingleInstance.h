#pragma once

#include "norvik/WorkerThread.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>

// The program's own single-instance layer. JUCE 7 on Linux locks one
// machine-wide file in /var/tmp for its rule (so any user's copy, or a test run
// beside another, blocks every other) and never hands a second start's command
// line on. Here locks and channel are per user, kept in the program's folder.

// A lock shared between processes by name, as juce::InterProcessLock, kept as a
// lock file in a folder of its own. Released by exit, by destruction or when
// the process ends.
class UserInterProcessLock
{
public:
    UserInterProcessLock(juce::File folder, const juce::String& name);
    ~UserInterProcessLock();

    UserInterProcessLock(const UserInterProcessLock&) = delete;
    UserInterProcessLock& operator=(const UserInterProcessLock&) = delete;

    // Tries to take the lock; a time-out of 0 never waits. False when another
    // process holds it or the lock file cannot be made or opened.
    bool enter(int timeOutMilliseconds);
    void exit();

    juce::File getLockFile() const { return lockFile; }
    // After a failed enter: why the lock file could not be made or locked;
    // empty when another process holds the lock.
    juce::String getProblem() const { return problem; }

private:
    juce::File lockFile;
    int handle = -1;
    juce::String problem;
};

// Hands a second start's command line to the running copy: the running copy
// listens on a local socket named after its lock; only processes of the same
// user are heard.
class InstanceChannel
{
public:
    using Receiver = std::function<void(const juce::String& commandLine)>;

    // Longest command line carried.
    static constexpr int maxMessageBytes = 4096;

    explicit InstanceChannel(juce::String channelName);
    ~InstanceChannel();

    InstanceChannel(const InstanceChannel&) = delete;
    InstanceChannel& operator=(const InstanceChannel&) = delete;

    // Starts listening; receiver runs on the channel's thread
    // ("InstanceChannel::run()"). False when the name is taken or sockets fail.
    bool listen(Receiver receiver);
    void stop();

    // From a second copy: sends the command line to the listening copy. False when nobody listens.
    bool send(const juce::String& commandLine) const;

private:
    void run(norvik::WorkerThread& self);
    void serveOne(int connection);

    const juce::String name;
    Receiver onMessage;
    int listenSocket = -1;
    int wakePipe[2] = {-1, -1};
    std::unique_ptr<norvik::WorkerThread> thread;
};

// The single-instance rule: the first copy of the program for this user holds
// the application lock and listens; a later copy hands its command line over
// and ends.
class SingleInstanceGuard
{
public:
    SingleInstanceGuard(juce::File folder, const juce::String& applicationName);
    ~SingleInstanceGuard();

    // True for the first copy. Otherwise the command line has been handed on
    // (as far as the running copy listens) and this copy must end at once.
    bool claimOrHandOver(const juce::String& commandLine, InstanceChannel::Receiver onAnotherInstance);
    // After claimOrHandOver gave false: why the lock could not be made, when
    // no running copy took the command line either; empty otherwise.
    juce::String getProblem() const { return problem; }
    // Stops hearing later copies; the lock stays held until destruction.
    void stopListening() { channel.stop(); }

private:
    UserInterProcessLock lock;
    InstanceChannel channel;
    juce::String problem;
};

// The per-user folder of the program's locks and channel.
juce::File defaultInstanceFolder();

// Makes the folder and its missing parents. Empty when the folder is there
// and can be written to; otherwise what stands in the way, e.g.
// "/home/me/.config is a file, not a folder".
juce::String prepareWritableFolder(const juce::File& folder);
