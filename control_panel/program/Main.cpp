// The control panel program: the framework's entry point for the application object.
#include "MainWindowContent.h"
#include "QELComponent.h"
#include "QELControlPanelApplication.h"

#include <dlfcn.h>

namespace
{
// The framework loads the X libraries at run time and unloads them at shut-down, which strands
// the caches Xlib never frees (and makes leak checkers report them as unknown). The program uses
// them for its whole run anyway, so they stay loaded until it ends.
[[maybe_unused]] const bool xLibrariesKeptLoaded = [] {
    for (const char* library : { "libX11.so.6", "libXext.so.6", "libXrandr.so.2", "libXinerama.so.1",
                                 "libXcursor.so.1", "libXrender.so.1" })
        ::dlopen (library, RTLD_NOW | RTLD_NODELETE);
    return true;
}();

// The main window shows the unit panel of the panels layer while a unit is connected.
[[maybe_unused]] const bool unitPanelInstalled = [] {
    MainWindowContent::unitPanelFactory() = [] (Controller& controller) -> std::unique_ptr<juce::Component> {
        return std::make_unique<QELComponent> (controller);
    };
    return true;
}();
} // namespace

/** Leak checking of sanitised builds: the X libraries' process-wide caches are never freed. */
extern "C" __attribute__ ((weak, visibility ("default"))) const char* __lsan_default_suppressions()
{
    return "leak:libX11.so\nleak:libXext.so\nleak:libXrandr.so\nleak:libXinerama.so\nleak:libXcursor.so\nleak:libXrender.so\n";
}

START_JUCE_APPLICATION (QELControlPanelApplication)
