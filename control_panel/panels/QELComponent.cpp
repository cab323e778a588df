#include "QELComponent.h"

#include "Controller.h"
#include "Identifiers.h"
#include "ModulePanelFactory.h"
#include "ModuleTypes.h"
#include "QELModule.h"
#include "Skin.h"

QELComponent::QELComponent (Controller& c)
    : ScopedHeartbeatListener (c.getHeartbeat()),
      settingsPage (c),
      statusBar (StatusBar::describeSelectedUnit (c.getInterfaces()), c.getTaskQueue().getTree()),
      controller (&c)
{
    tabs.setTabBarDepth (tabDepth);
    setSize (1000, 600 + tabDepth);

    fillDeviceBox();
    const bool severalUnits = controller->getInterfaces().getNumInterfaces() > 1;

    rebuildTabs();

    addAndMakeVisible (tabs);
    addAndMakeVisible (statusBar);
    addChildComponent (deviceBox);
    deviceBox.setVisible (severalUnits);
    deviceBox.addListener (this);

    // The item id is the unit's index plus one; positions differ from ids once a unit was skipped.
    if (deviceBox.getSelectedId() > 0)
        controller->getInterfaces().select (deviceBox.getSelectedId() - 1);

    if (channelsTab != nullptr)
        channelsTab->deviceChanged();

    settingsPage.refresh();
    controller->getHeartbeat().start();
}

QELComponent::~QELComponent()
{
    controller->getSettingsTree().setProperty (Identifiers::get().SelectedTab, tabs.getCurrentTabName(), nullptr);
    deviceBox.removeListener (this);
}

void QELComponent::fillDeviceBox()
{
    auto& units = controller->getInterfaces();
    const auto selected = units.getSelected();
    const int count = units.getNumInterfaces();

    for (int i = 0; i < count; ++i)
    {
        // A unit that left the list meanwhile is skipped; the others keep their index as id.
        auto unit = units.getInterface (i);
        if (unit == nullptr)
            continue;

        const auto text = unit->getCustomName().isNotEmpty() ? unit->getCustomName() : unit->getDisplayName();
        if (text.isEmpty())
            continue;

        deviceBox.addItem (text, i + 1);
        if (unit == selected)
            deviceBox.setSelectedId (i + 1, juce::dontSendNotification);
    }
}

bool QELComponent::hasChannelStrips() const
{
    auto unit = controller->getSelectedUnit();
    if (unit == nullptr)
        return false;

    for (const auto* module : unit->getModules())
        if (module != nullptr && module->getActualModuleType() != qelCModuleCode)
            return true;

    return false;
}

void QELComponent::rebuildTabs()
{
    const auto& ids = Identifiers::get();
    const auto colour = Skin::getInstance().getColour (ids.MainWindow, ids.TabColor);
    auto settingsTree = controller->getSettingsTree();

    auto restore = tabs.getCurrentTabName();
    if (tabs.getCurrentTabIndex() >= 0 && restore.isNotEmpty())
        settingsTree.setProperty (ids.SelectedTab, restore, nullptr);
    else
        restore = settingsTree[ids.SelectedTab].toString();

    tabs.clearTabs();

    auto& session = controller->getSession();
    if (! session.isConnected())
        return;

    if (hasChannelStrips())
    {
        channelsTab = std::make_unique<ChannelsTabComponent> (*controller);
        tabs.addTab ("Channels", colour, channelsTab.get(), false);
    }
    else
    {
        channelsTab.reset();
    }

    for (int slot = 0; slot < 2; ++slot)
    {
        auto panel = createModulePanel (session.getModuleConfiguration (slot), *controller);
        if (panel.component != nullptr)
            tabs.addTab (panel.tabName, colour, panel.component.release(), true);
    }

    tabs.addTab ("Options", colour, &settingsPage, false);

    const int index = tabs.getTabNames().indexOf (restore);
    if (index >= 0)
        tabs.setCurrentTabIndex (index);
}

void QELComponent::comboBoxChanged (juce::ComboBox* box)
{
    if (box == &deviceBox && deviceBox.getSelectedId() > 0)
        controller->getInterfaces().select (deviceBox.getSelectedId() - 1);
}

bool QELComponent::heartbeatCallback (juce::RelativeTime)
{
    if (channelsTab != nullptr)
        channelsTab->getContent().pollMeters();
    return true;
}

void QELComponent::paint (juce::Graphics& g)
{
    const auto& ids = Identifiers::get();
    g.fillAll (Skin::getInstance().getColour (ids.ChannelsTab, ids.BackgroundColor));
}

void QELComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    tabs.setBounds (0, 0, w, juce::jmax (0, h - statusBarHeight));
    statusBar.setBounds (0, h - juce::jmin (h, statusBarHeight), w, juce::jmin (h, statusBarHeight));
    deviceBox.setBounds (w - 400, 2, 400, 25);
}
