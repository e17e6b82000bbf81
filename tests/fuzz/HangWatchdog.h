#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Ends the process when one guarded call runs far longer than any input warrants. A parser loop
// that never returns would otherwise hold the test until ctest's timeout without naming the input;
// this way the input is kept in a file and its description printed first.
class HangWatchdog
{
public:
    explicit HangWatchdog (std::chrono::seconds limit);
    ~HangWatchdog();

    void arm (const std::vector<std::uint8_t>& input, const std::string& description);
    void disarm();

private:
    void watch();

    const std::chrono::seconds limit;
    std::mutex lock;
    std::condition_variable wake;
    bool armed = false;
    bool quitting = false;
    std::chrono::steady_clock::time_point deadline;
    std::vector<std::uint8_t> guardedInput;
    std::string guardedDescription;
    std::thread thread;
};

// Writes a failing input to the temporary folder and returns its path, for replay.
std::string keepFailingInput (const std::vector<std::uint8_t>& input, const std::string& name);
