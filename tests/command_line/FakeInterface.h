#pragma once

#include "Library.h"

#include <map>
#include <string>
#include <vector>

/** A stand-in for the interface library: a Library whose function pointers lead to an
    in-memory unit, with a log of every setting call. One per test (global state). */
struct FakeInterface
{
    bool connected = true;
    int moduleTypes[2] = { QEL_MODULE_A, QEL_MODULE_C };
    std::map<int, int> gains, ccp;
    std::map<std::pair<int, int>, int> intParameters; // (slot, id) -> value
    std::map<std::pair<int, int>, double> doubleParameters;
    int clockSource = 1;
    int failingSetCode = 0;         // returned by every set when non-zero
    std::string teds;               // empty: no TEDS device
    std::vector<std::string> calls; // "setInputGain 6 10", ...

    static FakeInterface& reset();
    static FakeInterface& get();

    /** A library bound to the fake functions, as if load() had succeeded. */
    static Library::Ptr makeLibrary();
};

/** Runs one verb with the given arguments (command word first) and returns the lines
    it printed. */
template <typename VerbType>
std::vector<std::string> runVerb (const juce::StringArray& arguments);

std::vector<std::string> captureLines (const std::function<void()>& action);

template <typename VerbType>
std::vector<std::string> runVerb (const juce::StringArray& arguments)
{
    auto library = FakeInterface::makeLibrary();
    const juce::ArgumentList args ("zelkqel", arguments);
    return captureLines ([&] { VerbType verb (library, args); verb.run(); });
}
