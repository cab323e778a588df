/*
 * Loads the USB audio driver's library from the search path, binds its entry points and checks the
 * API version, logging each step. When no library is found, the object stays unloaded and every
 * entry point stays null. When an export is missing, binding stops there, and the version is
 * checked only when all 30 entry points bound. Statuses become text through the driver's own entry
 * point when it is bound, read as bounded UTF-16.
 */
#include "DriverApi.h"

namespace
{
constexpr int numEntryPoints = 30;
constexpr size_t maxStatusTextUnits = 1024;
}

DriverApi::SearchPath DriverApi::SearchPath::standard()
{
    const auto programFiles = SharedLibrary::getProgramFilesFolder();
    return { SharedLibrary::getOwnFolder(),
             { programFiles.getChildFile ("Zelk QEL"), programFiles.getChildFile ("Zelk QEL Driver") } };
}

juce::String DriverApi::getLibraryFileName()
{
    return SharedLibrary::getPlatformFileName ("zelkqelapi_x64");
}

DriverApi::DriverApi (const SearchPath& searchPath)
{
    juce::Logger::writeToLog ("QELXUInterfaces startup");

    if (! load (searchPath))
    {
        juce::Logger::writeToLog (getLibraryFileName() + " not found");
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
    const auto candidates = SharedLibrary::findCandidates (getLibraryFileName(), searchPath.ownFolder,
                                                           searchPath.programFolders);

    // The file beside the layer comes first and is tried quietly; the walked ones are logged.
    const int firstWalked = searchPath.ownFolder != juce::File() ? 1 : 0;

    for (int i = 0; i < candidates.size(); ++i)
    {
        const auto& candidate = candidates.getReference (i);
        // With an ownFolder, index 0 is taken as the file beside the layer and tried without
        // logging; without one, firstWalked is 0 and every candidate is logged.
        const bool walked = i >= firstWalked;

        if (walked)
            juce::Logger::writeToLog ("Checking " + candidate.getFullPathName());

        if (library.open (candidate))
        {
            if (walked)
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
            // The exported address is cast to the pointer type of the member it is stored in, so
            // one lambda serves every entry point.
            entryPoint = reinterpret_cast<std::decay_t<decltype (entryPoint)>> (function);
            ++numBound;
        }
        else
        {
            chainIntact = false;
        }
    };

#define ZELK_BIND_ENTRY_POINT(ret, name, args) bind (TUSBAUDIO_##name, "TUSBAUDIO_" #name);
    // The list macro expands to one bind call per entry point, in the list's order, each looking
    // up its name with the TUSBAUDIO_ prefix.
    TUSBAUDIO_FUNCTIONS (ZELK_BIND_ENTRY_POINT)
#undef ZELK_BIND_ENTRY_POINT
}

void DriverApi::checkVersion()
{
    juce::Logger::writeToLog ("USB audio API version " + juce::String::toHexString (TUSBAUDIO_GetApiVersion()));

    // A zero answer is only logged; the bound entry points stay in place and usable.
    if (TUSBAUDIO_CheckApiVersion (5, 7) == 0)
        juce::Logger::writeToLog ("USB audio API not compatible");
}

juce::String DriverApi::getStatusText (TUsbAudioStatus status) const
{
    if (status == TUSBAUDIO_STATUS_SUCCESS)
        return {};

    // This entry point stays null when the library was not found or binding stopped before it.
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
    // At most maxUnits units are counted, so a text with no terminator is cut at that length, 1024
    // for status texts.
    while (length < maxUnits && text[length] != 0)
        ++length;

    // A high surrogate in the last unit would make the decoder read one unit further.
    if (length > 0 && text[length - 1] >= 0xD800 && text[length - 1] <= 0xDBFF)
        --length;

    auto* start = reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text);
    return juce::String (juce::CharPointer_UTF16 (start), juce::CharPointer_UTF16 (start + length));
}
