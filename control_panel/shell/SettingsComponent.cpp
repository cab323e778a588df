/*
 * Builds the Options page's property rows from the selected unit, the settings tree and the
 * session tree, and lays them out beside the logo and the link. refresh reads the firmware and
 * driver texts into Values, and buildProperties then binds those Values to rows. A listener on the
 * panel's row holder reports changes of the minimum size through onMinimumSizeChange. The two
 * local property classes keep session values from being written while they are still void or not
 * offered by the unit.
 */
#include "SettingsComponent.h"

#include "AboutDialog.h"
#include "Controller.h"
#include "CustomDeviceNamePropertyComponent.h"
#include "FirmwarePropertyComponent.h"
#include "FolderPropertyComponent.h"
#include "Identifiers.h"
#include "KeyboardAccess.h"
#include "LockStatusPropertyComponent.h"
#include "SVGIcon.h"
#include "SampleRatePropertyComponent.h"
#include "Skin.h"

#include <cmath>

namespace
{
juce::PropertyComponent* createToggle (juce::ValueTree tree, const juce::Identifier& key, const juce::String& name,
                                       const juce::String& buttonText)
{
    // Bound straight to the settings property, so a click writes the tree with no undo.
    return new juce::BooleanPropertyComponent (tree.getPropertyAsValue (key, nullptr), name, buttonText);
}

/** A toggle of a setting of the unit's that is read after the page is built: greyed, taking no
    clicks, while the setting is still being read (void), so that an empty box is never taken for
    "off". */
class UnitTogglePropertyComponent : public juce::BooleanPropertyComponent, private juce::Value::Listener
{
public:
    UnitTogglePropertyComponent (const juce::Value& setting, const juce::String& name, const juce::String& buttonText)
        : juce::BooleanPropertyComponent (setting, name, buttonText), value (setting)
    {
        value.addListener (this);
        // Called once here so that the box starts greyed when the setting is still void.
        valueChanged (value);
    }

    ~UnitTogglePropertyComponent() override { value.removeListener (this); }

private:
    void valueChanged (juce::Value&) override { setEnabled (! value.getValue().isVoid()); }

    juce::Value value;
};

juce::PropertyComponent* createReadOnlyText (const juce::Value& value, const juce::String& name)
{
    // At most 256 characters, single line and not editable: the page only shows these values.
    return new juce::TextPropertyComponent (value, name, 256, false, false);
}

/** The clock source choice: shows the session's source and writes only the source a person picks.
    A source that the unit does not offer (one a session file holds) shows as no choice and is left
    as it is; the framework's bound choice would write an empty value back, which the session would
    send to the unit as source 0. */
class ClockSourcePropertyComponent : public juce::ChoicePropertyComponent, private juce::Value::Listener
{
public:
    ClockSourcePropertyComponent (const juce::Value& sessionSource, const juce::String& name, const juce::StringArray& names,
                                  const juce::Array<juce::var>& sourceNumbers)
        : juce::ChoicePropertyComponent (name), numbers (sourceNumbers)
    {
        // choices[i] names the source whose number is numbers[i].
        choices = names;
        source.referTo (sessionSource);
        source.addListener (this);
        setEnabled (! source.getValue().isVoid());
    }

    ~ClockSourcePropertyComponent() override { source.removeListener (this); }

    void setIndex (int index) override
    {
        // An index outside numbers leaves the session's source untouched.
        if (juce::isPositiveAndBelow (index, numbers.size()))
            source = numbers[index];
    }

    // Gives -1, shown as no choice, when the source is void or is not one the unit offers.
    int getIndex() const override { return numbers.indexOf (source.getValue()); }

private:
    void valueChanged (juce::Value&) override
    {
        // Greyed while the unit's source is still being read.
        setEnabled (! source.getValue().isVoid());
        // refresh makes the box read getIndex again, so it follows the new source.
        refresh();
    }

    juce::Value source;
    const juce::Array<juce::var> numbers;
};
} // namespace

SettingsComponent::SettingsComponent (Controller& c)
    : controller (c),
      logo (createLogoDrawable()),
      link (AboutDialog::makerWebAddress, juce::URL (AboutDialog::makerWebSite))
{
    addAndMakeVisible (panel);
    KeyboardAccess::letTabReachRows (panel);
    addAndMakeVisible (link);
    // The rows' holder takes the height of the open sections' rows.
    panel.getViewport().getViewedComponent()->addComponentListener (this);
    // Stored so that componentMovedOrResized can tell a real change from a repeat.
    minimumSize = getMinimumSize();
}

SettingsComponent::~SettingsComponent()
{
    panel.getViewport().getViewedComponent()->removeComponentListener (this);
}

juce::Point<int> SettingsComponent::getMinimumSize()
{
    // Width 0 forces the panel's 550-pixel minimum, so the least page is 10 + 550 + 10 = 570 wide.
    const auto least = computeLayout (0, 0, {}).panel;
    return { least.getRight() + margin, panel.getTotalContentHeight() + 2 * margin };
}

void SettingsComponent::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    const auto size = getMinimumSize();
    // Moves are ignored, and a resize that leaves the minimum unchanged fires no callback.
    if (! wasResized || size == minimumSize)
        return;
    minimumSize = size;
    if (onMinimumSizeChange != nullptr)
        onMinimumSizeChange();
}

juce::String SettingsComponent::getModuleName (int code)
{
    return QELModule::getActualModuleTypeName (code);
}

juce::String SettingsComponent::getSlotName (int slot)
{
    return QELModule::getSlotName (slot);
}

juce::String SettingsComponent::getFirmwareText (bool unitSelected, juce::uint32 revision)
{
    // toHexString writes lower case, so revision 0x1A2 gives "Version 1a2".
    return unitSelected ? "Version " + juce::String::toHexString (revision) : juce::String ("Read error");
}

juce::String SettingsComponent::getDriverVersionText (const juce::String& driverVersion)
{
    // "5.12.3" gives "5.12"; a text without a dot, or an empty one, gives empty.
    const auto parts = juce::StringArray::fromTokens (driverVersion, ".", {});
    if (parts.size() < 2)
        return {};
    return parts[0] + "." + parts[1];
}

void SettingsComponent::refresh()
{
    auto unit = controller.getSelectedUnit();

    // Hides before reading anything, so a disconnected page keeps its old texts and rows.
    if (! controller.getSession().isConnected())
    {
        setVisible (false);
        return;
    }

    setVisible (true);
    firmwareText = getFirmwareText (unit != nullptr, unit != nullptr ? unit->getFirmwareRevision() : 0);

    const auto version = getDriverVersionText (controller.getInterfaces().getDriverVersion());
    // An unknown driver version keeps the text that was read before.
    if (version.isNotEmpty())
        driverVersion = version;

    buildProperties();
}

void SettingsComponent::buildProperties()
{
    auto unit = controller.getSelectedUnit();
    if (unit == nullptr)
        return;

    // The old rows go before moduleNames is reset. Each new row is added to its section's array,
    // and addSection hands that array to the panel.
    panel.clear();
    moduleNames.clear();

    const auto& ids = Identifiers::get();
    auto settings = controller.getSettingsTree();
    auto sessionTree = controller.getSession().getTree();

    juce::Array<juce::PropertyComponent*> device;
    device.add (new FirmwarePropertyComponent (firmwareText, controller.getCommander().getCommandManager()));
    device.add (createToggle (settings, ids.AutoFirmwareUpdate, juce::translate ("Auto-update firmware"), juce::translate ("Enabled")));

    const auto types = unit->getOpenedModuleTypes();
    for (int slot = 0; slot < types.size(); ++slot)
    {
        const auto name = getModuleName (types[slot]);
        // Skips a module type with no name and any slot after the two named ones.
        if (name.isEmpty() || getSlotName (slot).isEmpty())
            continue;

        moduleNames.add (juce::Value (juce::var (name)));
        // The row binds to the Value just added, which holds the module's name.
        device.add (createReadOnlyText (moduleNames.getReference (moduleNames.size() - 1), juce::translate (getSlotName (slot))));
    }

    auto* customName = new CustomDeviceNamePropertyComponent (juce::translate ("Custom name"), unit, controller.getTaskQueue());
    customName->setColour (juce::TextEditor::highlightedTextColourId, juce::Colour (0xff000000));
    device.add (customName);
    device.add (createToggle (settings, ids.DiagnosticLoggingEnabled, juce::translate ("Logging"), juce::translate ("Enabled")));
    device.add (new FolderPropertyComponent (settings.getPropertyAsValue (ids.DiagnosticLoggingDirectory, nullptr),
                                             juce::translate ("Log directory")));
    // Sections appear in the order they are added: Device, Clock, Control panel, Driver.
    panel.addSection (juce::translate ("Device"), device);

    juce::Array<juce::PropertyComponent*> clock;
    createClockProperties (controller, clock);
    // A unit with one clock source or none gets no Clock section.
    if (! clock.isEmpty())
        panel.addSection (juce::translate ("Clock"), clock);

    juce::Array<juce::PropertyComponent*> controlPanel;
    // A blank name leaves the label empty, and the text goes on the toggle itself.
    controlPanel.add (createToggle (settings, ids.ShowMainWindowOnDeviceArrival, " ", juce::translate ("Show window when QEL connects")));
    controlPanel.add (createToggle (settings, ids.ShowTrayIcon, " ", juce::translate ("Show system tray icon")));
    controlPanel.add (createToggle (settings, ids.HardwareRenderer, " ", juce::translate ("Hardware accelerated rendering")));
    panel.addSection (juce::translate ("Control panel"), controlPanel);

    juce::Array<juce::PropertyComponent*> driver;
    driver.add (createReadOnlyText (driverVersion, juce::translate ("Version")));
    driver.add (createReadOnlyText (asioName, juce::translate ("ASIO name")));
    // Read from the session tree and greyed until the unit's value arrives.
    driver.add (new UnitTogglePropertyComponent (sessionTree.getPropertyAsValue (ids.WASAPIEnabled, nullptr),
                                                 juce::translate ("Windows system audio (WASAPI)"), juce::translate ("Enabled")));
    panel.addSection (juce::translate ("Driver"), driver);
}

SettingsComponent::Layout SettingsComponent::computeLayout (int width, int height, juce::Rectangle<float> logoBounds)
{
    Layout layout;
    // Halves go to the even neighbour (the default rounding mode).
    const int panelWidth = juce::jmax (550, static_cast<int> (std::nearbyint (width * 0.5)));
    layout.panel = { margin, margin, panelWidth, height - 2 * margin };

    const auto lw = logoBounds.getWidth();
    const auto lh = logoBounds.getHeight();
    // The link and the logo sit 20 pixels from the right edge: the link's 20-pixel strip ends 20
    // above the bottom, and the logo ends on the link's top. Width 1200, height 700 and a 200 ×
    // 100 logo give a panel from 10 to 610, the link at (980, 660, 200, 20) and the logo at (980,
    // 560), shown.
    layout.link = juce::Rectangle<float> ((float) width - lw - 20.0f, (float) height - 40.0f, lw, 20.0f).getSmallestIntegerContainer();
    layout.logoOrigin = { (float) width - lw - 20.0f, (float) height - lh - 40.0f };
    layout.showLogoAndLink = layout.logoOrigin.x >= (float) layout.panel.getRight();
    return layout;
}

void SettingsComponent::resized()
{
    // Without a logo the bounds are empty, so the link gets zero width at 20 pixels from the right
    // edge.
    const auto layout = computeLayout (getWidth(), getHeight(), logo != nullptr ? logo->getDrawableBounds() : juce::Rectangle<float>());
    panel.setBounds (layout.panel);
    link.setBounds (layout.link);
    // This is the same test as showLogoAndLink, because the link's floored x reaches the panel's
    // integer right edge exactly when the unfloored x does.
    link.setVisible (layout.link.getX() >= layout.panel.getRight());
}

void SettingsComponent::paint (juce::Graphics& g)
{
    const auto& ids = Identifiers::get();
    g.fillAll (Skin::getInstance().getColour (ids.ChannelsTab, ids.BackgroundColor));

    // No logo is drawn while disconnected or when the logo's SVG did not load.
    if (logo == nullptr || ! controller.getSession().isConnected())
        return;

    const auto layout = computeLayout (getWidth(), getHeight(), logo->getDrawableBounds());
    if (layout.showLogoAndLink)
        logo->drawAt (g, layout.logoOrigin.x, layout.logoOrigin.y, 1.0f);
}

void createClockProperties (Controller& controller, juce::Array<juce::PropertyComponent*>& rows)
{
    auto unit = controller.getSelectedUnit();
    if (unit == nullptr)
        return;

    const auto sources = unit->getClockSources();
    // One source or none gives no rows, so buildProperties adds no Clock section.
    if (sources.size() <= 1)
        return;

    juce::StringArray names;
    juce::Array<juce::var> numbers;
    // names and numbers are filled in step, so one index picks a source's name and number
    // together.
    for (const auto& source : sources)
    {
        names.add (source.name);
        numbers.add (source.identifier);
    }

    const auto& ids = Identifiers::get();
    auto sessionTree = controller.getSession().getTree();
    rows.add (new ClockSourcePropertyComponent (sessionTree.getPropertyAsValue (ids.ClockSource, nullptr),
                                                juce::translate ("Source"), names, numbers));

    if (unit->hasLockStatus())
        rows.add (new LockStatusPropertyComponent (juce::translate ("Status"), controller));

    // Bound to the session's SampleRate property; a void value shows dashes.
    rows.add (new SampleRatePropertyComponent (juce::translate ("Sample rate"), sessionTree.getPropertyAsValue (ids.SampleRate, nullptr)));
}
