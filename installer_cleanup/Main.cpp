// Entry point of the installer clean-up program: the framework's application start.
#include "ZelkQELInstallerCleanupApplication.h"

START_JUCE_APPLICATION (ZelkQELInstallerCleanupApplication)
