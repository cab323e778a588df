/*
 * Loads a shared library by absolute path and builds the list of files to try. getOwnFolder finds
 * the folder of the module holding this code, findCandidates lists the file there first and then
 * exact-name matches under program folders, and open tries one path, keeping the handle and file
 * until close. Because open calls close first and the destructor calls close, one object holds at
 * most one library.
 */
#include "SharedLibrary.h"

#if JUCE_WINDOWS
#include <windows.h>
#else
#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#endif

SharedLibrary::~SharedLibrary()
{
    close();
}

juce::String SharedLibrary::getPlatformFileName (const juce::String& baseName)
{
#if JUCE_WINDOWS
    return baseName + ".dll";
#else
    return baseName + ".so";
#endif
}

juce::File SharedLibrary::getProgramFilesFolder()
{
#if JUCE_WINDOWS
    return juce::File::getSpecialLocation (juce::File::globalApplicationsDirectory);
#else
    return juce::File ("/opt");
#endif
}

juce::File SharedLibrary::getOwnFolder()
{
#if JUCE_WINDOWS
    HMODULE module = nullptr;
    // With the unchanged-refcount flag the module handle is only borrowed, so it is never freed
    // here.
    if (! GetModuleHandleExW (GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              reinterpret_cast<LPCWSTR> (&SharedLibrary::getOwnFolder), &module))
        return {};

    wchar_t path[MAX_PATH + 1] = {};
    const auto length = GetModuleFileNameW (module, path, MAX_PATH);
    // A length equal to or past MAX_PATH means the path was cut off, so it is treated as unknown.
    if (length == 0 || length >= MAX_PATH)
        return {};

    return juce::File (juce::String (path)).getParentDirectory();
#else
    Dl_info info {};
    link_map* map = nullptr;
    // With RTLD_DL_LINKMAP, dladdr1 gives the link-map entry of the object that contains this
    // function, so inside a shared library the library's own path is used, not the program's.
    if (dladdr1 (reinterpret_cast<void*> (&SharedLibrary::getOwnFolder), &info, reinterpret_cast<void**> (&map),
                 RTLD_DL_LINKMAP)
            == 0
        || map == nullptr)
        return {};

    // The main program's entry has an empty name (dladdr would report argv[0], which
    // may be relative to the working directory); its real path is /proc/self/exe.
    juce::String path;
    if (map->l_name == nullptr || map->l_name[0] == 0)
    {
        char buffer[4096] = {};
        const auto length = readlink ("/proc/self/exe", buffer, sizeof (buffer) - 1);
        if (length <= 0)
            return {};
        path = juce::String::fromUTF8 (buffer, (int) length);
    }
    else
    {
        // realpath resolves links and relative parts; its result is malloc'd, so it is freed once
        // copied.
        char* resolved = realpath (map->l_name, nullptr);
        if (resolved == nullptr)
            return {};
        path = juce::String::fromUTF8 (resolved);
        free (resolved);
    }

    if (! juce::File::isAbsolutePath (path))
        return {};

    return juce::File (path).getParentDirectory();
#endif
}

juce::Array<juce::File> SharedLibrary::findCandidates (const juce::String& fileName, const juce::File& ownFolder,
                                                       const juce::Array<juce::File>& programFolders)
{
    juce::Array<juce::File> candidates;

    if (ownFolder != juce::File())
        candidates.add (ownFolder.getChildFile (fileName));

    for (auto& folder : programFolders)
    {
        if (folder == juce::File() || ! folder.isDirectory())
            continue;

        // The walk is recursive and follows links but not cycles; sorting fixes the order, which
        // the file system does not.
        auto found = folder.findChildFiles (juce::File::findFiles, true, fileName, juce::File::FollowSymlinks::noCycles);
        found.sort();

        // The name is used as a wildcard pattern above; the exact comparison keeps only files
        // named exactly fileName.
        for (auto& candidate : found)
            if (candidate.getFileName() == fileName)
                candidates.add (candidate);
    }

    return candidates;
}

bool SharedLibrary::open (const juce::File& fileToLoad)
{
    // Closing first means a failed open leaves nothing held.
    close();

    const auto path = fileToLoad.getFullPathName();
    if (! juce::File::isAbsolutePath (path))
        return false;

#if JUCE_WINDOWS
    const auto attributes = GetFileAttributesW (path.toWideCharPointer());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return false;

    handle = LoadLibraryExW (path.toWideCharPointer(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
#else
    struct stat info
    {};
    // stat follows links, so a link to a regular file passes, while directories, devices and
    // missing files fail before any load.
    if (stat (path.toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return false;

    // RTLD_NOW resolves every symbol at load, so missing symbols fail here rather than at first
    // call; RTLD_LOCAL keeps this library's symbols from resolving later loads.
    handle = dlopen (path.toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
#endif

    if (handle == nullptr)
        return false;

    file = fileToLoad;
    return true;
}

void SharedLibrary::close()
{
    if (handle != nullptr)
    {
#if JUCE_WINDOWS
        FreeLibrary (static_cast<HMODULE> (handle));
#else
        dlclose (handle);
#endif
    }

    handle = nullptr;
    file = juce::File();
}

void* SharedLibrary::getFunction (const char* name) const
{
    if (handle == nullptr)
        return nullptr;

#if JUCE_WINDOWS
    return reinterpret_cast<void*> (GetProcAddress (static_cast<HMODULE> (handle), name));
#else
    return dlsym (handle, name);
#endif
}
