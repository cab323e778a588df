/*
 * Loads the interface library from a list of candidate files, binds each listed function by name,
 * initialises it, and refuses it when its reported version is below a minimum; the destructor
 * shuts it down and closes it. load searches the program's own folder and then the product folder,
 * while loadFrom takes any list and uses the first candidate that opens.
 */
#include "Library.h"

Library::~Library()
{
    // Shutdown is called only if it was bound, so a library that never opened is simply closed.
    if (QEL_shutdown != nullptr)
        QEL_shutdown();

    library.close();
}

juce::File Library::getProgramFilesFolder()
{
    return SharedLibrary::getProgramFilesFolder().getChildFile ("Zelk QEL");
}

juce::String Library::load()
{
    if (loaded)
        return {};

    // Beside the program, then under the program-files folder; never the working directory.
    return loadFrom (SharedLibrary::findCandidates (fileName, SharedLibrary::getOwnFolder(), { getProgramFilesFolder() }));
}

juce::String Library::loadFrom (const juce::Array<juce::File>& candidates)
{
    if (loaded)
        return {};

    juce::File chosen;

    for (auto& candidate : candidates)
    {
        // Only an absolute path to a regular file is ever handed to the loader.
        if (library.open (candidate))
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

    // parseVersion packs "4.3.0" to 0x40300, so a reported 4.2.9 (0x40209) is refused and 4.3.0 or
    // later is accepted.
    if (parseVersion (juce::String::fromUTF8 (version)) < 0x40300)
        return "Library " + path + " is out of date.";

    return {};
}

bool Library::bindAll (juce::String& missing)
{
    // The early return stops later binds from overwriting the name already recorded.
    auto bind = [this, &missing] (auto& pointer, const char* name) {
        if (missing.isNotEmpty())
            return;

        if (auto* address = library.getFunction (name))
            pointer = reinterpret_cast<std::remove_reference_t<decltype (pointer)>> (address);
        else
            missing = name;
    };

#define ZELK_BIND(name) bind (name, #name);
    ZELK_LIBRARY_FUNCTIONS (ZELK_BIND)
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
        // For "4.3 beta" the text before the space is "4.3", its parts are 4 and 3, and the
        // missing third part counts as 0, giving 0x40300.
        const auto component = (juce::uint32) (i < parts.size() ? parts[i].getIntValue() : 0);
        version |= component << (16 - 8 * i);
    }

    return (int) version;
}
