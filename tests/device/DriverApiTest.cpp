/*
 * Tests how DriverApi loads and binds the simulated driver library: how many entry points bind,
 * that binding stops at the first missing one, status texts with and without a library, bounded
 * UTF-16 conversion, the folder search order with its log lines, and that empty or relative paths
 * never reach the working directory. Each test gets the fixture's fresh state folder and an empty
 * captured log.
 */
#include "DeviceTestSupport.h"

#include <unistd.h>

namespace
{
juce::File simLibrary()
{
    return SimulatorTest::simulatorPath().ownFolder.getChildFile ("zelkqelapi_x64.so");
}

// The copy is checked with EXPECT, so the test goes on and the target is returned even if copying
// failed.
juce::File copyLibraryTo (const juce::File& folder)
{
    folder.createDirectory();
    auto target = folder.getChildFile ("zelkqelapi_x64.so");
    EXPECT_TRUE (simLibrary().copyFileTo (target));
    return target;
}
}

class DriverApiTest : public SimulatorTest
{};

TEST_F (DriverApiTest, BindsEveryEntryPointOfTheFullLibraryAndLogsItsVersion)
{
    DriverApi api (simulatorPath());

    // The full simulator binds 30 entry points, and a successful load logs the API version after
    // the startup line.
    EXPECT_EQ (api.getNumBound(), 30);
    EXPECT_NE (api.TUSBAUDIO_SetSoundDeviceProfile, nullptr);
    EXPECT_NE (api.TUSBAUDIO_CloseDevice, nullptr);
    EXPECT_EQ (logger.joined(), juce::StringArray ({ "QELXUInterfaces startup", "USB audio API version 50007" }).joinIntoString ("|").toStdString());
}

TEST_F (DriverApiTest, ChainStopsAtTheFirstMissingEntryPoint)
{
    // This variant lacks EnumerateDevices, so only the three entry points bound before it are set,
    // every later one stays null, and no version line is logged.
    DriverApi api ({ getBinFolder().getChildFile ("sim-variants/no-EnumerateDevices"), {} });

    ASSERT_TRUE (api.isLoaded());
    EXPECT_EQ (api.getNumBound(), 3);
    EXPECT_NE (api.TUSBAUDIO_StatusCodeStringW, nullptr);
    EXPECT_NE (api.TUSBAUDIO_RegisterPnpNotification, nullptr);
    EXPECT_NE (api.TUSBAUDIO_UnregisterPnpNotification, nullptr);
    EXPECT_EQ (api.TUSBAUDIO_EnumerateDevices, nullptr);
    EXPECT_EQ (api.TUSBAUDIO_CloseDevice, nullptr);
    EXPECT_EQ (api.TUSBAUDIO_GetDeviceCount, nullptr);
    EXPECT_EQ (api.TUSBAUDIO_SetSoundDeviceProfile, nullptr);
    EXPECT_EQ (logger.joined(), juce::StringArray ({ "QELXUInterfaces startup" }).joinIntoString ("|").toStdString());
}

TEST_F (DriverApiTest, StatusTexts)
{
    DriverApi bound (simulatorPath());
    // Status 0 gives empty text whether or not a library is bound.
    EXPECT_EQ (bound.getStatusText (0), "");
    EXPECT_EQ (bound.getStatusText (qelsim::statusInvalidParameter), "Invalid parameter");

    DriverApi unbound (DriverApi::SearchPath {});
    EXPECT_EQ (unbound.getStatusText (0), "");
    // Without a library a code is printed as hex without leading zeros: 0x12 gives "Code 12".
    EXPECT_EQ (unbound.getStatusText (DriverApi::statusNotBound), "Code ee000001");
    EXPECT_EQ (unbound.getStatusText (0x12), "Code 12");
}

TEST_F (DriverApiTest, Utf16TextsStayInsideTheirBuffers)
{
    const char16_t unterminated[] = { u'a', u'b', u'c' };
    // The length bounds the read, so no terminator is needed.
    EXPECT_EQ (DriverApi::textFromUtf16 (unterminated, 3), "abc");

    const char16_t trailingHighSurrogate[] = { u'a', 0xD800 };
    // A high surrogate with nothing after it is dropped rather than read past the buffer.
    EXPECT_EQ (DriverApi::textFromUtf16 (trailingHighSurrogate, 2), "a");
    EXPECT_EQ (DriverApi::textFromUtf16 (nullptr, 10), "");
}

TEST_F (DriverApiTest, SearchOrder)
{
    const auto root = stateFolder.getChildFile ("search");
    const auto own = root.getChildFile ("own");
    const auto product = root.getChildFile ("Zelk QEL");
    const auto driver = root.getChildFile ("Zelk QEL Driver");
    own.createDirectory();
    product.createDirectory();
    driver.createDirectory();

    // Each attempt starts with an empty log and a new DriverApi; only the loaded file outlives the
    // lambda.
    auto load = [&] {
        logger.clear();
        // The layer's own folder is given first, then the product's and the driver's folders as
        // further places to search.
        DriverApi api ({ own, { product, driver } });
        return api.getLoadedFile();
    };

    EXPECT_EQ (load(), juce::File());
    EXPECT_TRUE (logger.contains ("zelkqelapi_x64.so not found"));

    // The driver's folder is searched after the product's.
    const auto inDriver = copyLibraryTo (driver.getChildFile ("x64"));
    EXPECT_EQ (load(), inDriver);
    EXPECT_TRUE (logger.contains ("Checking " + inDriver.getFullPathName()));
    EXPECT_TRUE (logger.contains ("Found DLL: " + inDriver.getFullPathName()));

    // In the product's folder a file that does not load is skipped, the next copy in
    // walk order is taken, and each one tried is logged.
    const auto broken = product.getChildFile ("a/zelkqelapi_x64.so");
    broken.getParentDirectory().createDirectory();
    broken.replaceWithText ("not a library");
    const auto second = copyLibraryTo (product.getChildFile ("b"));
    copyLibraryTo (product.getChildFile ("c"));
    // "a" fails to load, "b" is taken, and "c" is never checked, as the exact log below shows.
    EXPECT_EQ (load(), second);
    const juce::StringArray expected { "QELXUInterfaces startup",
                                       "Checking " + broken.getFullPathName(),
                                       "Checking " + second.getFullPathName(),
                                       "Found DLL: " + second.getFullPathName(),
                                       "USB audio API version 50007" };
    EXPECT_EQ (logger.joined(), expected.joinIntoString ("|").toStdString());

    // The layer's own folder comes first and is tried without a walk.
    const auto beside = copyLibraryTo (own);
    EXPECT_EQ (load(), beside);
    // With the library beside the layer, no folder is walked at all.
    EXPECT_FALSE (logger.getLines().joinIntoString ("\n").contains ("Checking"));
}

TEST_F (DriverApiTest, NeverLoadsFromTheWorkingDirectory)
{
    const auto workingFolder = stateFolder.getChildFile ("cwd");
    copyLibraryTo (workingFolder);
    const auto previous = juce::File::getCurrentWorkingDirectory();
    ASSERT_TRUE (workingFolder.setAsCurrentWorkingDirectory());

    // An empty File and a folder that does not exist are both tried while the working directory
    // holds a copy of the library.
    DriverApi relative ({ juce::File(), {} });
    DriverApi empty ({ stateFolder.getChildFile ("empty"), {} });

    // The working directory is restored right after construction, before the checks run.
    previous.setAsCurrentWorkingDirectory();
    EXPECT_FALSE (relative.isLoaded());
    EXPECT_FALSE (empty.isLoaded());
}
