#include "Library.h"

#include <unistd.h>

Library::~Library()
{
    if (QEL_shutdown != nullptr)
        QEL_shutdown();

    library.close();
}

juce::File Library::getExecutableFolder()
{
    char path[4096] = {};
    const auto length = ::readlink ("/proc/self/exe", path, sizeof (path) - 1);

    if (length <= 0)
        return {};

    return juce::File (juce::String::fromUTF8 (path, (int) length)).getParentDirectory();
}

juce::File Library::getProgramFilesFolder()
{
    return juce::File ("/opt/Zelk QEL");
}

juce::Array<juce::File> Library::findCandidates (const juce::File& executableFolder,
                                                 const juce::File& programFilesFolder)
{
    juce::Array<juce::File> candidates;

    if (executableFolder != juce::File())
        candidates.add (executableFolder.getChildFile (fileName));

    if (programFilesFolder.isDirectory())
    {
        auto found = programFilesFolder.findChildFiles (juce::File::findFiles, true, fileName,
                                                        juce::File::FollowSymlinks::noCycles);
        std::sort (found.begin(), found.end(),
                   [] (const juce::File& a, const juce::File& b) { return a.getFullPathName().compare (b.getFullPathName()) < 0; });
        candidates.addArray (found);
    }

    return candidates;
}

juce::String Library::load()
{
    if (loaded)
        return {};

    return loadFrom (findCandidates (getExecutableFolder(), getProgramFilesFolder()));
}

juce::String Library::loadFrom (const juce::Array<juce::File>& candidates)
{
    if (loaded)
        return {};

    juce::File chosen;

    for (auto& candidate : candidates)
    {
        library.close();

        // Only an absolute path to a regular file is ever handed to the loader.
        if (! juce::File::isAbsolutePath (candidate.getFullPathName()) || ! candidate.existsAsFile())
            continue;

        if (library.open (candidate.getFullPathName()))
        {
            chosen = candidate;
            break;
        }
    }

    if (chosen == juce::File())
    {
        library.close();
        return juce::String ("\n") + "ZelkQELInterface library not found." + "\n\n"
               + "Please check that " + fileName
               + " is in the same folder as this application or is in your system path.";
    }

    loaded = true;
    const auto path = chosen.getFullPathName();

    juce::String missing;
    if (! bindAll (missing))
        return "Library " + path + " missing function " + missing;

    QEL_initialize();

    char version[256] = {};
    QEL_getLibraryVersion (version, sizeof (version));

    if (parseVersion (juce::String::fromUTF8 (version)) < 0x40300)
        return "Library " + path + " is out of date.";

    return {};
}

bool Library::bindAll (juce::String& missing)
{
    auto bind = [this, &missing] (auto& pointer, const char* name) {
        if (missing.isNotEmpty())
            return;

        if (auto* address = library.getFunction (name))
            pointer = reinterpret_cast<std::remove_reference_t<decltype (pointer)>> (address);
        else
            missing = name;
    };

#define ZELK_BIND(name) bind (name, #name)
    ZELK_BIND (QEL_initialize);
    ZELK_BIND (QEL_shutdown);
    ZELK_BIND (QEL_getLibraryVersion);
    ZELK_BIND (QEL_isQELConnected);
    ZELK_BIND (QEL_getNumInputChannels);
    ZELK_BIND (QEL_getNumOutputChannels);
    ZELK_BIND (QEL_hasComboModule);
    ZELK_BIND (QEL_hasTModule);
    ZELK_BIND (QEL_getModuleType);
    ZELK_BIND (QEL_hasBluetoothModule);
    ZELK_BIND (QEL_getErrorString);
    ZELK_BIND (QEL_hasInputGainControl);
    ZELK_BIND (QEL_getInputGain);
    ZELK_BIND (QEL_setInputGain);
    ZELK_BIND (QEL_hasConstantCurrentControl);
    ZELK_BIND (QEL_getConstantCurrentState);
    ZELK_BIND (QEL_setConstantCurrentState);
    ZELK_BIND (QEL_hasTEDS);
    ZELK_BIND (QEL_getTEDSProperties);
    ZELK_BIND (QEL_hasOutputGainControl);
    ZELK_BIND (QEL_getOutputGain);
    ZELK_BIND (QEL_setOutputGain);
    ZELK_BIND (QEL_getASIOPreferredBufferSize);
    ZELK_BIND (QEL_setASIOPreferredBufferSize);
    ZELK_BIND (QEL_getSampleRate);
    ZELK_BIND (QEL_setSampleRate);
    ZELK_BIND (QEL_getModuleIntParameter);
    ZELK_BIND (QEL_setModuleIntParameter);
    ZELK_BIND (QEL_getModuleDoubleParameter);
    ZELK_BIND (QEL_setModuleDoubleParameter);
    ZELK_BIND (QEL_getDeviceIntParameter);
    ZELK_BIND (QEL_setDeviceIntParameter);
#undef ZELK_BIND

    return missing.isEmpty();
}

int Library::parseVersion (const juce::String& text)
{
    const auto first = text.upToFirstOccurrenceOf (" ", false, false);
    const auto parts = juce::StringArray::fromTokens (first, ".", {});

    juce::uint32 version = 0;
    for (int i = 0; i < 3; ++i)
    {
        const auto component = (juce::uint32) (i < parts.size() ? parts[i].getIntValue() : 0);
        version |= component << (16 - 8 * i);
    }

    return (int) version;
}
