/*
 * Builds, on first use, one tree of default look values. Its root is of type Skin and holds
 * SkinDirectory and one child per screen area; the children's properties are colours stored as
 * signed ARGB integers and sizes stored as numbers. Callers look a child up by type, read colours
 * through getColour, which turns the stored integer back into a Colour, and read margins through
 * getMargins.
 */
#include "Skin.h"

#include "Identifiers.h"
#include "TEDSIdentifiers.h"

#include <initializer_list>
#include <utility>

namespace
{
using Property = std::pair<juce::Identifier, juce::var>;

// Colours are stored as the signed 32-bit integer of their ARGB value.
juce::var argb (juce::uint32 value) { return juce::var ((int) value); }

// Builds a detached child; a name given twice keeps its last value, because setProperty replaces
// it.
juce::ValueTree makeChild (const juce::Identifier& type, std::initializer_list<Property> properties)
{
    juce::ValueTree child (type);
    for (const auto& [name, value] : properties)
        child.setProperty (name, value, nullptr);
    return child;
}
} // namespace

const Skin& Skin::getInstance()
{
    // A function-local static, built once on the first call and shared by every caller until exit.
    static const Skin instance;
    return instance;
}

// The root's type is the Skin identifier, and the defaults are loaded before any caller can see
// it.
Skin::Skin() : tree (Identifiers::get().Skin) { loadDefaults(); }

void Skin::loadDefaults()
{
    const auto& id = Identifiers::get();
    tree.setProperty (id.SkinDirectory, juce::String(), nullptr);

    // Window-wide colours, with all four margins zero.
    tree.appendChild (makeChild (id.MainWindow,
                                 { { id.MarginColor, argb (0xff000000) },
                                   { id.MarginTop, 0 },
                                   { id.MarginLeft, 0 },
                                   { id.MarginBottom, 0 },
                                   { id.MarginRight, 0 },
                                   { id.ButtonBaseColor, argb (0xff202020) },
                                   { id.ButtonTextColor, argb (0xffffffff) },
                                   { id.ButtonOnColor, argb (0xff6eecfc) },
                                   { id.ButtonOnTextColor, argb (0xff111111) },
                                   { id.EditorBackgroundColor, argb (0xff202020) },
                                   { id.EditorTextColor, argb (0xffffffff) },
                                   { id.OutlineColor, argb (0xffffffff) },
                                   { id.TabColor, argb (0xff111111) },
                                   { id.TabFrontTextColor, argb (0xffffffff) },
                                   { id.TabTextColor, argb (0xffeeeeee) },
                                   { id.MenuTextColor, argb (0xffffffff) },
                                   { id.MenuHeaderTextColor, argb (0xffe0e0e0) },
                                   { id.MenuBackgroundColor, argb (0xff111111) } }),
                      nullptr);

    // Layout numbers of the channels view; SettingsComponent also paints its background from this
    // child's BackgroundColor.
    tree.appendChild (makeChild (id.ChannelsTab,
                                 { { id.BackgroundColor, argb (0xff000000) },
                                   { id.GroupBackgroundColor, argb (0xff111111) },
                                   { id.TextColor, argb (0xffffffff) },
                                   { id.MarginTop, 8 },
                                   { id.MarginLeft, 5 },
                                   { id.MarginBottom, 8 },
                                   { id.MarginRight, 5 },
                                   { id.ChannelHeight, 26 },
                                   { id.ChannelGap, 6 },
                                   { id.GroupHeaderHeight, 25 },
                                   { id.GroupGap, 10 },
                                   { id.OutputInputGap, 10 },
                                   { id.MinSideBySideWidth, 800 } }),
                      nullptr);

    // Per-channel sizes and meter colours. ReadoutFontScale is the only non-integer number in the
    // defaults, and the meter start and end colours carry alpha bytes below 0xff.
    tree.appendChild (makeChild (id.Channel,
                                 { { id.BackgroundColor, argb (0xff222222) },
                                   { id.HighlightColor, argb (0xff333333) },
                                   { id.MarginTop, 6 },
                                   { id.MarginLeft, 4 },
                                   { id.MarginBottom, 6 },
                                   { id.MarginRight, 4 },
                                   { id.MeterBottom, 4 },
                                   { id.MeterHeight, 18 },
                                   { id.ReadoutWidth, 100 },
                                   { id.ReadoutHeight, 24 },
                                   { id.ReadoutFontScale, 0.8 },
                                   { id.DigitalMeterOutlineColor, argb (0xff606060) },
                                   { id.AnalogMeterOutlineColor, argb (0xff606060) },
                                   { id.AnalogOutMeterStartColor, argb (0xf0376a73) },
                                   { id.AnalogOutMeterEndColor, argb (0xb86eecfc) },
                                   { id.AnalogOutLabelColor, argb (0xffc8f4ff) },
                                   { id.AnalogInMeterStartColor, argb (0xf0d98445) },
                                   { id.AnalogInMeterEndColor, argb (0xb8d98545) },
                                   { id.AnalogInLabelColor, argb (0xffffb480) },
                                   { id.DigitalOutMeterStartColor, argb (0xf0483562) },
                                   { id.DigitalOutMeterEndColor, argb (0xb8b58eec) },
                                   { id.DigitalOutLabelColor, argb (0xffffe5fd) },
                                   { id.DigitalInMeterStartColor, argb (0xf08c8911) },
                                   { id.DigitalInMeterEndColor, argb (0xb88c8a11) },
                                   { id.DigitalInLabelColor, argb (0xffffeea2) },
                                   { id.LabelX, 12 },
                                   { id.ControlY, 6 },
                                   { id.ControlHeight, 20 } }),
                      nullptr);

    // The alert, list box, TDM and combo module children follow the same pattern: colours go
    // through argb and sizes are plain integers.
    tree.appendChild (makeChild (id.AlertWindow,
                                 { { id.BackgroundColor, argb (0xff323232) },
                                   { id.TextColor, argb (0xffffffff) },
                                   { id.OutlineColor, argb (0xffffffff) },
                                   { id.IconColor, argb (0xff505050) } }),
                      nullptr);

    // Of all the children, only ListBox has a RowHeight; its four margins are equal at 4.
    tree.appendChild (makeChild (id.ListBox,
                                 { { id.BackgroundColor, argb (0xff111111) },
                                   { id.TextColor, argb (0xffffffff) },
                                   { id.RowHeight, 60 },
                                   { id.MarginTop, 4 },
                                   { id.MarginLeft, 4 },
                                   { id.MarginBottom, 4 },
                                   { id.MarginRight, 4 },
                                   { id.RowBackgroundColor, argb (0xff323232) } }),
                      nullptr);

    // FirstBitColor has an alpha byte of 0x80, so it draws about half transparent.
    tree.appendChild (makeChild (id.TDM,
                                 { { id.OutlineColor, argb (0xffeeeeee) },
                                   { id.LabelTextColor, argb (0xffffffff) },
                                   { id.FirstBitColor, argb (0x804682b4) },
                                   { id.InputColor, argb (0xfffffd93) },
                                   { id.OutputColor, argb (0xffb58eec) } }),
                      nullptr);

    tree.appendChild (makeChild (id.ComboModule,
                                 { { id.LabelTextColor, argb (0xffffffff) },
                                   { id.LabelBackgroundColor, argb (0xff222222) },
                                   { id.WarningColor, argb (0xfff0e71c) } }),
                      nullptr);

    // The TEDS child is named through TEDSIdentifiers. Its Button colours are the ones
    // SVGIcon::getCopyIcon recolours from and SVGButton::paintButton fills with, and its
    // EditorBackgroundColor is translucent.
    tree.appendChild (makeChild (TEDSIdentifiers::get().TEDS,
                                 { { id.BackgroundColor, argb (0xff000000) },
                                   { id.GroupBackgroundColor, argb (0xff111111) },
                                   { id.HighlightColor, argb (0xff333333) },
                                   { id.TextColor, argb (0xffd0d0d0) },
                                   { id.ButtonBaseColor, argb (0xff909090) },
                                   { id.ButtonHighlightColor, argb (0xffdddddd) },
                                   { id.ButtonLowlightColor, argb (0xffbbbbbb) },
                                   { id.ButtonOutlineColor, argb (0xff666666) },
                                   { id.ButtonOverColor, argb (0xff454545) },
                                   { id.ButtonDownColor, argb (0xff383838) },
                                   { id.EditorBackgroundColor, argb (0x60e036d1) },
                                   { id.EditorTextColor, argb (0xffffffff) } }),
                      nullptr);
}

// getChildWithName gives an invalid tree when no child has that type, and getColour turns that
// into the default colour.
juce::ValueTree Skin::getChild (const juce::Identifier& childType) const { return tree.getChildWithName (childType); }

juce::Colour Skin::getColour (const juce::Identifier& childType, const juce::Identifier& colourId) const
{
    // Looks the child up and reads the colour in one step; a missing child or a missing colour
    // gives a zero colour.
    return getColour (getChild (childType), colourId);
}

juce::Colour Skin::getColour (const juce::ValueTree& tree, const juce::Identifier& colourId)
{
    // An invalid tree gives the default Colour, which is transparent black.
    if (! tree.isValid())
        return {};
    // A missing property reads as void, which converts to 0. Otherwise the cast undoes argb:
    // 0xff202020, stored as -14671840, comes back as 0xff202020.
    return juce::Colour ((juce::uint32) (int) tree[colourId]);
}

juce::BorderSize<int> Skin::getMargins (const juce::ValueTree& tree)
{
    const auto& id = Identifiers::get();
    // The order matches BorderSize's top, left, bottom, right. A missing margin reads as 0, and an
    // invalid tree gives all zeros; ChannelsTab gives 8, 5, 8, 5.
    return { (int) tree[id.MarginTop], (int) tree[id.MarginLeft], (int) tree[id.MarginBottom], (int) tree[id.MarginRight] };
}
