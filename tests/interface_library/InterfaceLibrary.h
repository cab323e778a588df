/*
 * Each name in the ZELK_QEL_EXPORTS X-macro list becomes a public function-pointer member of its
 * own name and type. The same list declares those members, binds them in the constructor and
 * clears them in unload(), so a name added to the list reaches all three places. The JSON command
 * entry point is handled beside the list, under the name QEL_JSON_COMMAND_SYMBOL. Construction
 * throws if the library or any export cannot be found, and copying is deleted because the object
 * owns one handle. ExportsTest reuses the list as the expected symbol table.
 */
#pragma once

// ZelkQELInterface.so loaded by path with dlopen, as a program that uses it would, with
// every export bound by name. Unloaded when the object goes.
#include "ZelkQELInterface.h"

#include <dlfcn.h>
#include <stdexcept>
#include <string>
#include <utility>

// clang-format off
#define ZELK_QEL_EXPORTS(X)              \
    X (QEL_initialize)                   \
    X (QEL_shutdown)                     \
    X (QEL_getLibraryVersion)            \
    X (QEL_getErrorString)               \
    X (QEL_isQELConnected)               \
    X (QEL_getNumInputChannels)          \
    X (QEL_getNumOutputChannels)         \
    X (QEL_getModuleType)                \
    X (QEL_hasBluetoothModule)           \
    X (QEL_hasComboModule)               \
    X (QEL_hasTModule)                   \
    X (QEL_hasInputGainControl)          \
    X (QEL_hasConstantCurrentControl)    \
    X (QEL_hasTEDS)                      \
    X (QEL_getInputGain)                 \
    X (QEL_setInputGain)                 \
    X (QEL_getConstantCurrentState)      \
    X (QEL_setConstantCurrentState)      \
    X (QEL_getTEDSProperties)            \
    X (QEL_hasOutputGainControl)         \
    X (QEL_getOutputGain)                \
    X (QEL_setOutputGain)                \
    X (QEL_getSampleRate)                \
    X (QEL_setSampleRate)                \
    X (QEL_getASIOPreferredBufferSize)   \
    X (QEL_setASIOPreferredBufferSize)   \
    X (QEL_getDeviceIntParameter)        \
    X (QEL_setDeviceIntParameter)        \
    X (QEL_getModuleIntParameter)        \
    X (QEL_setModuleIntParameter)        \
    X (QEL_getModuleDoubleParameter)     \
    X (QEL_setModuleDoubleParameter)     \
    X (QEL_getOutputChannelIntParameter) \
    X (QEL_setOutputChannelIntParameter)
// clang-format on

class InterfaceLibrary
{
public:
    // Returns where the built library sits under the test binary folder ZELK_LIBRARY_TEST_BIN; it
    // is also the constructor's default path.
    static std::string builtPath()
    {
        return std::string (ZELK_LIBRARY_TEST_BIN) + "/ZelkQELInterface.so";
    }

    explicit InterfaceLibrary (const std::string& path = builtPath())
    {
        // RTLD_NOW resolves every symbol at load, so a load problem shows here rather than at a
        // first call. RTLD_LOCAL keeps the library's symbols out of the process's global scope.
        handle = ::dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);

        if (handle == nullptr)
            throw std::runtime_error (std::string ("cannot load ") + path + ": " + ::dlerror());

// Each listed name becomes an assignment from symbol(), cast to the matching name_t type from
// ZelkQELInterface.h.
#define ZELK_BIND(name) name = reinterpret_cast<name##_t> (symbol (#name));
        ZELK_QEL_EXPORTS (ZELK_BIND)
#undef ZELK_BIND
        QEL_jsonCommand = reinterpret_cast<QEL_jsonCommand_t> (symbol (QEL_JSON_COMMAND_SYMBOL));
    }

    ~InterfaceLibrary() { unload(); }

    InterfaceLibrary (const InterfaceLibrary&) = delete;
    InterfaceLibrary& operator= (const InterfaceLibrary&) = delete;

    /** dlclose: a context still present is released by the library itself. */
    void unload()
    {
        // std::exchange nulls the handle before dlclose, so a second unload, or the destructor
        // after an explicit unload, closes nothing.
        if (handle != nullptr)
            ::dlclose (std::exchange (handle, nullptr));

// Every pointer is cleared, so a call after unloading meets a null pointer instead of code that is
// no longer mapped. LibraryOnUnit's destructor tests QEL_shutdown for null for this reason.
#define ZELK_FORGET(name) name = nullptr;
        ZELK_QEL_EXPORTS (ZELK_FORGET)
#undef ZELK_FORGET
        QEL_jsonCommand = nullptr;
    }

    // Fills the buffer with 0x7f before the call and returns the text up to the first zero byte,
    // so an empty result means the library wrote a zero at the start. If the library writes no
    // zero at all, all size bytes of 0x7f come back.
    std::string errorString (uint64_t size = 512)
    {
        std::string buffer (size, '\x7f');
        QEL_getErrorString (buffer.data(), size);
        return buffer.c_str();
    }

#define ZELK_MEMBER(name) name##_t name = nullptr;
    ZELK_QEL_EXPORTS (ZELK_MEMBER)
#undef ZELK_MEMBER
    QEL_jsonCommand_t QEL_jsonCommand = nullptr;

private:
    // Looks the name up on the owned handle; a missing export throws out of the constructor.
    void* symbol (const char* name)
    {
        void* address = ::dlsym (handle, name);

        if (address == nullptr)
            throw std::runtime_error (std::string ("missing export ") + name);

        return address;
    }

    void* handle = nullptr;
};
