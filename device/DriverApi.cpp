#include "DriverApi.h"

namespace
{
constexpr int numEntryPoints = 30;
constexpr size_t maxStatusTextUnits = 1024;
}

DriverApi::SearchPath DriverApi::SearchPath::standard()
{
    return { DriverLibrary::getOwnFolder(), DriverLibrary::getProgramFolders() };
}

DriverApi::DriverApi (const SearchPath& searchPath)
{
    juce::Logger::writeToLog ("QELXUInterfaces startup");

    if (! load (searchPath))
    {
        juce::Logger::writeToLog (DriverLibrary::getFileName() + " not found");
        return;
    }

    bindEntryPoints();

    if (numBound == numEntryPoints)
        checkVersion();
}

DriverApi::~DriverApi()
{
    library.close();
}

bool DriverApi::load (const SearchPath& searchPath)
{
    // Never the working directory: a library planted there would run with our rights.
    if (searchPath.ownFolder != juce::File()
        && library.open (searchPath.ownFolder.getChildFile (DriverLibrary::getFileName())))
        return true;

    for (auto& folder : searchPath.programFolders)
        if (loadFirstIn (folder))
            return true;

    return false;
}

bool DriverApi::loadFirstIn (const juce::File& programFolder)
{
    if (programFolder == juce::File() || ! programFolder.isDirectory())
        return false;

    auto candidates = programFolder.findChildFiles (juce::File::findFiles, true, DriverLibrary::getFileName(),
                                                    juce::File::FollowSymlinks::noCycles);
    candidates.sort();

    for (auto& candidate : candidates)
    {
        if (candidate.getFileName() != DriverLibrary::getFileName())
            continue;

        juce::Logger::writeToLog ("Checking " + candidate.getFullPathName());

        if (library.open (candidate))
        {
            juce::Logger::writeToLog ("Found DLL: " + candidate.getFullPathName());
            return true;
        }
    }

    return false;
}

void DriverApi::bindEntryPoints()
{
    // A chain: the first name the library does not export ends the binding silently.
    bool chainIntact = true;

    auto bind = [this, &chainIntact] (auto& entryPoint, const char* name) {
        if (! chainIntact)
            return;

        if (auto* function = library.getFunction (name))
        {
            entryPoint = reinterpret_cast<std::decay_t<decltype (entryPoint)>> (function);
            ++numBound;
        }
        else
        {
            chainIntact = false;
        }
    };

#define ZELK_BIND_ENTRY_POINT(ret, name, args) bind (TUSBAUDIO_##name, "TUSBAUDIO_" #name);
    TUSBAUDIO_FUNCTIONS (ZELK_BIND_ENTRY_POINT)
#undef ZELK_BIND_ENTRY_POINT
}

void DriverApi::checkVersion()
{
    juce::Logger::writeToLog ("USB audio API version " + juce::String::toHexString (TUSBAUDIO_GetApiVersion()));

    if (TUSBAUDIO_CheckApiVersion (5, 7) == 0)
        juce::Logger::writeToLog ("USB audio API not compatible");
}

juce::String DriverApi::getStatusText (TUsbAudioStatus status) const
{
    if (status == TUSBAUDIO_STATUS_SUCCESS)
        return {};

    if (TUSBAUDIO_StatusCodeStringW != nullptr)
        if (auto* text = TUSBAUDIO_StatusCodeStringW (status))
            return textFromUtf16 (text, maxStatusTextUnits);

    return "Code " + juce::String::toHexString (status);
}

juce::String DriverApi::textFromUtf16 (const char16_t* text, size_t maxUnits)
{
    if (text == nullptr)
        return {};

    size_t length = 0;
    while (length < maxUnits && text[length] != 0)
        ++length;

    // A high surrogate in the last unit would make the decoder read one unit further.
    if (length > 0 && text[length - 1] >= 0xD800 && text[length - 1] <= 0xDBFF)
        --length;

    auto* start = reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text);
    return juce::String (juce::CharPointer_UTF16 (start), juce::CharPointer_UTF16 (start + length));
}
