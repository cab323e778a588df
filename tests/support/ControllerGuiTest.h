#pragma once

// For in-process tests of windows and pages built on a whole Controller: the simulated driver,
// the framework's GUI, a broadcast folder of the test's own and an owner of the main window that
// shows none. A test makes its Controller with `owner` and releases its windows in
// `releaseWindows`, which runs before the Controller goes.
#include "Controller.h"
#include "DeviceTestSupport.h"
#include "GuiTestSupport.h"
#include "InterAppBroadcastFolder.h"
#include "MainWindowOwnerStub.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <sys/stat.h>

namespace zelk::test
{
class ControllerGuiTest : public SimulatorTest
{
protected:
    void SetUp() override
    {
        ZELK_SKIP_WITHOUT_DISPLAY();
        treatAsStandaloneApplication();
        SimulatorTest::SetUp();
        const auto broadcast = stateFolder.getChildFile ("broadcast");
        ASSERT_TRUE (broadcast.createDirectory());
        ASSERT_EQ (::chmod (broadcast.getFullPathName().toRawUTF8(), 0700), 0);
        ::setenv (InterAppBroadcastFolder::overrideVariable, broadcast.getFullPathName().toRawUTF8(), 1);
        framework = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }

    void TearDown() override
    {
        releaseWindows();
        controller.reset();
        if (framework != nullptr)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        framework.reset();
        ::unsetenv (InterAppBroadcastFolder::overrideVariable);
        SimulatorTest::TearDown();
    }

    /** Whether SetUp has left the test to run (it skips without a display). */
    bool isReady() const { return ! IsSkipped() && ! HasFatalFailure(); }

    virtual void releaseWindows() {}

    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> framework;
    MainWindowOwnerStub owner { true };
    std::unique_ptr<Controller> controller;
};
} // namespace zelk::test
