#include "QELComponent.h"

#include "ComboModuleComponent.h"
#include "ModulePage.h"
#include "Controller.h"
#include "Identifiers.h"
#include "ModulePanelFactory.h"
#include "ModuleTypes.h"
#include "QELModule.h"
#include "Skin.h"

QELComponent::QELComponent (Controller& c)
    : ScopedHeartbeatListener (c.getHeartbeat()),
      settingsPage (c),
      settingsView (settingsPage, settingsPage.getMinimumSize()),
      statusBar (StatusBar::describeSelectedUnit (c.getInterfaces()), c.getTaskQueue().getTree()),
      controller (&c)
{
    tabs.setTabBarDepth (tabDepth);
    // Every row of the settings stays in the page; the tab scrolls to the rows out of view.
    settingsPage.onMinimumSizeChange = [this] { settingsView.setMinimumSize (settingsPage.getMinimumSize()); };
    setSize (1000, 600 + tabDepth);

    fillDeviceBox();
    const bool severalUnits = controller->getInterfaces().getNumInterfaces() > 1;

    rebuildTabs();

    addAndMakeVisible (tabs);
    addAndMakeVisible (statusBar);
    statusBar.followUnitNotice (controller->getUnitOnScreen().getNotice());
    addChildComponent (deviceBox);
    deviceBox.setHasFocusOutline (true);
    deviceBox.setVisible (severalUnits);
    resized();
    deviceBox.addListener (this);

    // Only keeps the box and the list agreed: not a choice of the user's.
    if (deviceBox.getSelectedId() > 0)
        controller->getInterfaces().select (deviceBoxUnits[deviceBox.getSelectedId() - 1], false);

    if (channelsTab != nullptr)
        channelsTab->deviceChanged();

    settingsPage.refresh();
    shownChanged (controller->getHeartbeat().isShown());
    controller->getHeartbeat().start();
}

QELComponent::~QELComponent()
{
    controller->getSettingsTree().setProperty (Identifiers::get().SelectedTab, tabs.getCurrentTabName(), nullptr);
    deviceBox.removeListener (this);
}

void QELComponent::shownChanged (bool shown)
{
    if (! shown)
        tooltipWindow.reset();
    else if (tooltipWindow == nullptr)
        tooltipWindow = std::make_unique<juce::TooltipWindow> (this);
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

        // An item selects the unit it names by its device instance id: the list's order changes
        // under it when another unit is plugged or unplugged.
        deviceBoxUnits.set (i, unit->getDeviceInstanceId());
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
        if (panel.component == nullptr)
            continue;
        if (auto* combo = dynamic_cast<ComboModuleComponent*> (panel.component.get()))
            combo->setHolder (this);
        // In a view of its own even where it fits any size: the wheel over it scrolls, never sets.
        panel.component = std::make_unique<ScrollingPanel> (std::move (panel.component), panel.minimumSize);
        // A notice shows above the view, across the tab, whatever part of the panel is in view.
        if (panel.notice != nullptr)
            panel.component = std::make_unique<ModulePage> (std::move (panel.component), *panel.notice);
        tabs.addTab (panel.tabName, colour, panel.component.release(), true);
    }

    tabs.addTab ("Options", colour, &settingsView, false);

    const int index = tabs.getTabNames().indexOf (restore);
    if (index >= 0)
        tabs.setCurrentTabIndex (index);
    resized();
}

void QELComponent::comboBoxChanged (juce::ComboBox* box)
{
    if (box == &deviceBox && deviceBox.getSelectedId() > 0)
        controller->getInterfaces().select (deviceBoxUnits[deviceBox.getSelectedId() - 1]);
}

bool QELComponent::heartbeatCallback (juce::RelativeTime)
{
    // The meters are read only while they show: not behind another tab, nor while no window
    // shows the panel (closed to the tray, minimised).
    if (channelsTab != nullptr && channelsTab->isShowing())
        channelsTab->getContent().pollMeters (controller->getPollWorker());
    return true;
}

bool QELComponent::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    if (! mods.isCtrlDown() || mods.isAltDown())
        return false;
    int step = 0;
    if (key.isKeyCode (juce::KeyPress::tabKey))
        step = mods.isShiftDown() ? -1 : 1;
    else if (! mods.isShiftDown() && key.isKeyCode (juce::KeyPress::pageDownKey))
        step = 1;
    else if (! mods.isShiftDown() && key.isKeyCode (juce::KeyPress::pageUpKey))
        step = -1;
    const int count = tabs.getNumTabs();
    if (step == 0 || count == 0)
        return false;
    tabs.setCurrentTabIndex ((juce::jmax (0, tabs.getCurrentTabIndex()) + step + count) % count);
    if (auto* page = tabs.getCurrentContentComponent(); page != nullptr && page->isShowing())
        page->grabKeyboardFocus();
    return true;
}

void QELComponent::paint (juce::Graphics& g)
{
    const auto& ids = Identifiers::get();
    g.fillAll (Skin::getInstance().getColour (ids.ChannelsTab, ids.BackgroundColor));
}

QELComponent::Layout QELComponent::computeLayout (int w, int h, int tabButtonsWidth, bool withDeviceBox)
{
    Layout layout;
    layout.statusBar = { 0, h - juce::jmin (h, statusBarHeight), w, juce::jmin (h, statusBarHeight) };
    layout.tabs = { 0, 0, w, juce::jmax (0, h - statusBarHeight) };
    layout.deviceBox = { w - deviceBoxWidth, deviceBoxY, deviceBoxWidth, deviceBoxHeight };
    if (! withDeviceBox)
        return layout;

    // Over the right end of the tab bar, as far as the tab buttons leave room for it.
    const int room = w - tabButtonsWidth - deviceBoxGap;
    if (room >= minimumDeviceBoxWidth)
    {
        const int width = juce::jmin (deviceBoxWidth, room);
        layout.deviceBox = { w - width, deviceBoxY, width, deviceBoxHeight };
        return layout;
    }

    // Otherwise in a row of its own above the tabs, which keep the whole width.
    const int width = juce::jmin (deviceBoxWidth, w);
    const int rowHeight = deviceBoxY + deviceBoxHeight + deviceBoxY;
    layout.deviceBox = { w - width, deviceBoxY, width, deviceBoxHeight };
    layout.tabs = { 0, rowHeight, w, juce::jmax (0, h - statusBarHeight - rowHeight) };
    return layout;
}

int QELComponent::getTabButtonsWidth()
{
    auto& bar = tabs.getTabbedButtonBar();
    int width = 0;
    for (int i = 0; i < bar.getNumTabs(); ++i)
        if (auto* button = bar.getTabButton (i))
            width += button->getBestTabLength (tabDepth);
    return width;
}

void QELComponent::resized()
{
    const auto layout = computeLayout (getWidth(), getHeight(), getTabButtonsWidth(), deviceBox.isVisible());
    tabs.setBounds (layout.tabs);
    statusBar.setBounds (layout.statusBar);
    deviceBox.setBounds (layout.deviceBox);
}
