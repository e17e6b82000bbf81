/*
 * Runs a background thread that ends the process if an armed call is not disarmed before its
 * deadline. Before exiting, it writes the guarded input to a temporary file and prints the input's
 * description. arm and disarm share the mutex-guarded state with that thread.
 */
#include "HangWatchdog.h"

#include <juce_core/juce_core.h>

#include <cstdio>
#include <cstdlib>

HangWatchdog::HangWatchdog (std::chrono::seconds limitToUse)
    : limit (limitToUse), thread ([this] { watch(); })
{
}

HangWatchdog::~HangWatchdog()
{
    {
        // Setting quitting under the lock means the watcher cannot miss it between its check and
        // its wait.
        const std::lock_guard<std::mutex> guard (lock);
        quitting = true;
    }

    wake.notify_one();
    thread.join();
}

void HangWatchdog::arm (const std::vector<std::uint8_t>& input, const std::string& description)
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        // The input is copied, so it can still be written out if the caller's vector is gone.
        guardedInput = input;
        guardedDescription = description;
        deadline = std::chrono::steady_clock::now() + limit;
        armed = true;
    }

    wake.notify_one();
}

void HangWatchdog::disarm()
{
    const std::lock_guard<std::mutex> guard (lock);
    armed = false;
}

void HangWatchdog::watch()
{
    std::unique_lock<std::mutex> guard (lock);

    while (! quitting)
    {
        if (! armed)
        {
            wake.wait (guard);
            continue;
        }

        // A wake-up from disarm, a re-arm or a spurious wake only loops again. Rechecking armed
        // and the clock keeps a stale deadline from firing.
        if (wake.wait_until (guard, deadline) == std::cv_status::timeout && armed
            && std::chrono::steady_clock::now() >= deadline)
        {
            const auto path = keepFailingInput (guardedInput, "hang");
            std::fprintf (stderr, "\nNo return within %d s from: %s\ninput kept in %s\n",
                          (int) limit.count(), guardedDescription.c_str(), path.c_str());
            std::fflush (stderr);
            // The process exits at once without running destructors, because the hung call still
            // holds the thread that would run them.
            std::_Exit (EXIT_FAILURE);
        }
    }
}

std::string keepFailingInput (const std::vector<std::uint8_t>& input, const std::string& name)
{
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("nivola-state-" + juce::String (name), ".bin", false);
    file.replaceWithData (input.data(), input.size());
    return file.getFullPathName().toStdString();
}
