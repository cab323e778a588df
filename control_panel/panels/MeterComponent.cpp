/*
 * Turns meter words into a drawn bar, a peak marker, scale labels and a readout text, leaving the
 * arithmetic to MeterMath. setLevels converts the words with the current option and gain
 * compensation, updates the readout, and compares the pixel ends from drawnState with those of the
 * last paint, so only changed columns repaint. Each change of option, step, compensation, size or
 * colours goes through repaintAll, which forgets the painted state so the next paint is a full
 * one. paint records what it drew in painted, which the next reading is compared against.
 */
#include "MeterComponent.h"

#include "Identifiers.h"
#include "Skin.h"

MeterComponent::MeterComponent (int type, PhysicalScalar<float> full, PhysicalScalar<float> maximum, juce::Label* readoutLabel)
    : fullScale (full), meterMaximum (maximum), readout (readoutLabel), channelType (type)
{
    // Clicks pass through the meter to what lies beneath it.
    setInterceptsMouseClicks (false, false);
    // Opaque because paint fills every pixel with black, so nothing behind it needs drawing.
    setOpaque (true);
    // Reads the skin colours now, so the meter has them before its first paint.
    lookAndFeelChanged();
}

void MeterComponent::setOption (const MeterUnitOption& newOption)
{
    option = newOption;
    updateScale();
}

void MeterComponent::setScaleStep (float step)
{
    // A step of 0 or less falls back to 1, so scaleTop always rounds the top up to a multiple of a
    // positive step.
    scaleStep = step > 0.0f ? step : 1.0f;
    updateScale();
}

void MeterComponent::setGainCompensation (float compensation)
{
    gainCompensation = MeterMath::sanitiseGainCompensation (compensation);
    updateScale();
}

void MeterComponent::setExpanded (bool shouldBeExpanded)
{
    if (expanded == shouldBeExpanded)
        return;

    expanded = shouldBeExpanded;
    // barBounds depends on expanded, so the bar and its labels are laid out again.
    resized();
}

void MeterComponent::setLevels (juce::int32 peakWord, juce::int64 meanSquareWord, bool meanSquare)
{
    // The peak is always converted, because the mean-square display still draws the peak marker.
    peak = convert (MeterMath::peakLevel (peakWord, gainCompensation));
    meanSquareMode = meanSquare;
    // The first reading after the meter went stale brings the colours back; clearing lastReadout
    // makes the readout replace "----" even when the new text equals the one shown before.
    if (! current)
    {
        current = true;
        lastReadout.clear();
        repaintAll();
    }

    // In peak mode rms keeps its last value; drawnState ignores it then.
    if (meanSquareMode)
        rms = convert (MeterMath::rmsLevel (meanSquareWord, gainCompensation));

    updateReadout (meanSquareMode ? rms : peak);

    // Repainted where what it draws differs from what was last painted: a silent or steady
    // channel costs nothing. The first reading draws the whole meter.
    const bool first = ! hasReading;
    hasReading = true;
    const auto drawn = drawnState();
    // No painted state means nothing on screen is known yet (no paint yet, or a repaintAll
    // pending), so only a full repaint is correct.
    if (first || ! painted.has_value())
        repaint();
    else if (drawn != *painted)
        repaintChange (*painted, drawn);
}

void MeterComponent::setCurrent (bool isCurrent)
{
    if (isCurrent == current)
        return;
    current = isCurrent;
    if (! current && readout != nullptr)
    {
        // lastReadout is kept equal to the label's text, so the first text after this always
        // counts as a change.
        lastReadout = "----";
        readout->setText (lastReadout, juce::dontSendNotification);
    }
    repaintAll();
}

void MeterComponent::repaintAll()
{
    painted.reset();
    repaint();
}

void MeterComponent::repaintChange (const DrawnState& from, const DrawnState& to)
{
    // Switching between mean-square and peak changes what every pixel of the bar shows, so the
    // whole meter repaints.
    if (from.meanSquare != to.meanSquare)
    {
        repaint();
        return;
    }

    // A bar's rounded end and the marker reach 5 pixels either side of their place.
    constexpr int reach = 7;
    // Ends are stored relative to the bar's left edge; x converts them to component columns.
    const int x = bar.getX();
    const auto barChange = [&] (int a, int b) {
        if (a == b)
            return;
        if (a < 0 || b < 0) // the bar appears or goes, with its part left of the scale
            repaintColumns (0, x + juce::jmax (a, b) + reach);
        else
            repaintColumns (x + juce::jmin (a, b) - reach, x + juce::jmax (a, b) + reach);
    };

    // In peak mode the bar's end is the peak, and no marker is drawn.
    if (! to.meanSquare)
    {
        barChange (from.peak, to.peak);
        return;
    }

    barChange (from.bar, to.bar);
    // Both marker places repaint, the old one to erase and the new one to draw; -1 means there is
    // no marker there.
    if (from.peak != to.peak)
        for (const int p : { from.peak, to.peak })
            if (p >= 0)
                repaintColumns (x + p - reach, x + p + reach);
}

void MeterComponent::repaintColumns (int left, int right)
{
    // Clamped to the component; a stretch that ends up empty or inverted repaints nothing.
    const int l = juce::jmax (0, left), r = juce::jmin (getWidth(), right);
    if (r > l)
        repaint (l, 0, r - l, getHeight());
}

MeterComponent::DrawnState MeterComponent::drawnState() const noexcept
{
    // Before any reading both ends are -1, so paint draws neither bar nor marker.
    if (! hasReading)
        return { meanSquareMode, -1, -1 };

    const auto pixels = [this] (const MeterMath::Level& level) {
        // For example, a bottom of -60, 2 pixels per unit and a display of -20 give (-20 + 60) * 2
        // = 80 pixels.
        const float p = MeterMath::barLength (level.display, scaleBottom, pixelsPerUnit);
        return p > 0.0f ? juce::roundToInt (p) : -1; // any bar at all shows its left part
    };
    // In peak mode the bar field holds the peak's length too; repaintChange and paint use the peak
    // field then.
    return { meanSquareMode, meanSquareMode ? pixels (rms) : pixels (peak), pixels (peak) };
}

void MeterComponent::updateReadout (const MeterMath::Level& level)
{
    if (readout == nullptr)
        return;

    auto text = MeterMath::formatReadout (option, level);

    // The label repaints only when its text changes; the poll runs twenty times a second.
    if (text != lastReadout)
    {
        lastReadout = text;
        readout->setText (text, juce::dontSendNotification);
    }
}

void MeterComponent::updateScale()
{
    // The scale starts at the option's floor; the top follows the channel's maximum, gain
    // compensation and step.
    scaleBottom = option.floor;
    scaleTop = MeterMath::scaleTop (option, meterMaximum.getDisplayValue(), fullScale.getDisplayValue(),
                                    gainCompensation, scaleStep);
    // The labels and pixelsPerUnit depend on both ends, so they are rebuilt before the repaint.
    buildScaleLabels();
    repaintAll(); // the labels and every bar end move at once, not with the next reading
}

void MeterComponent::buildScaleLabels()
{
    // The same 14-point font that paintScale draws with, so the measured widths match the drawn
    // text.
    juce::Font font (14.0f);
    labels = MeterMath::buildScaleLabels (bar.getWidth(), scaleBottom, scaleTop,
                                          [&font] (const juce::String& t) { return font.getStringWidthFloat (t); });

    // Updated only when labels exist, which needs a bar of at least 65 pixels and a positive
    // range, so a zero range never divides; for example, 300 pixels over -60 to 0 gives 5 pixels
    // per unit.
    if (! labels.empty())
        pixelsPerUnit = static_cast<float> (bar.getWidth()) / (scaleTop - scaleBottom);
    // An empty image makes the next paintScale draw the labels again at the new layout.
    scaleImage = {};
}

void MeterComponent::lookAndFeelChanged()
{
    const auto& ids = Identifiers::get();
    const auto& skin = Skin::getInstance();
    // A full scale with a physical unit marks an analog channel; a unitless one takes the digital
    // colours.
    const bool analog = fullScale.getUnit() != PhysicalUnit::none;
    const bool output = isOutputType (channelType);

    outlineColour = skin.getColour (ids.Channel, analog ? ids.AnalogMeterOutlineColor : ids.DigitalMeterOutlineColor);
    if (analog)
    {
        startColour = skin.getColour (ids.Channel, output ? ids.AnalogOutMeterStartColor : ids.AnalogInMeterStartColor);
        endColour = skin.getColour (ids.Channel, output ? ids.AnalogOutMeterEndColor : ids.AnalogInMeterEndColor);
    }
    else
    {
        startColour = skin.getColour (ids.Channel, output ? ids.DigitalOutMeterStartColor : ids.DigitalInMeterStartColor);
        endColour = skin.getColour (ids.Channel, output ? ids.DigitalOutMeterEndColor : ids.DigitalInMeterEndColor);
    }

    if (readout != nullptr)
    {
        readout->setColour (juce::Label::backgroundColourId, juce::Colours::black);
        readout->setColour (juce::Label::outlineColourId, outlineColour);
        readout->setOpaque (true); // its black fills it: a new readout repaints the label alone
    }

    repaintAll();
}

void MeterComponent::resized()
{
    // The bar keeps 18 pixels on each side; for example, 200 x 24 expanded gives a bar at 18, 4,
    // 164 x 16.
    bar = MeterMath::barBounds (getWidth(), getHeight(), expanded);
    buildScaleLabels();
    repaintAll();
}

void MeterComponent::paint (juce::Graphics& g)
{
    const int h = getHeight();
    g.fillAll (juce::Colours::black);
    g.setColour (outlineColour);
    // The outline runs from y 1 to h - 2, leaving the top and bottom rows black.
    g.drawRect (0, 1, getWidth(), h - 2, 1);

    // Taken at paint time, so the state recorded below is exactly what these pixels show.
    const auto state = drawnState();
    if (state.meanSquare)
    {
        paintBar (g, state.bar);
        paintPeakMarker (g, state.peak);
    }
    else
    {
        paintBar (g, state.peak);
    }

    if (expanded)
        paintScale (g);

    // Even a partial repaint records the full state, since the unrepainted columns already matched
    // it.
    painted = state;
}

void MeterComponent::paintScale (juce::Graphics& g)
{
    if (labels.empty())
        return;

    // The image is built at the device's pixel scale so the labels stay sharp on dense displays; a
    // change of scale rebuilds it.
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const int w = getWidth(), h = getHeight();
    if (scaleImage.isNull() || scaleImageScale != scale)
    {
        scaleImageScale = scale;
        // Each side is rounded up and kept at least 1 pixel.
        scaleImage = juce::Image (juce::Image::ARGB, juce::jmax (1, juce::roundToInt (std::ceil (static_cast<float> (w) * scale))),
                                  juce::jmax (1, juce::roundToInt (std::ceil (static_cast<float> (h) * scale))), true);
        juce::Graphics ig (scaleImage);
        ig.addTransform (juce::AffineTransform::scale (scale));
        // Drawn in the font the labels were measured in, white in a black outline: the bar runs
        // under the labels, and its light colours took white text alone out of sight.
        const juce::Font font (14.0f);
        for (const auto& label : labels)
        {
            const auto box = MeterMath::scaleLabelBox (label, bar, w, h);
            // Boxes are empty for labels right of the bar's end or cut by the meter's edges; those
            // are skipped.
            if (box.isEmpty())
                continue;
            juce::GlyphArrangement glyphs;
            glyphs.addFittedText (font, label.text, (float) box.getX(), (float) box.getY(), (float) box.getWidth(),
                                  (float) box.getHeight(), juce::Justification::centred, 1, 1.0f);
            juce::Path text;
            glyphs.createPath (text);
            ig.setColour (juce::Colours::black);
            ig.strokePath (text, juce::PathStrokeType (labelOutlineThickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
            ig.setColour (juce::Colours::white);
            ig.fillPath (text);
        }
    }

    // At scale 1 the image is copied pixel for pixel; otherwise it is drawn back into the meter's
    // logical size.
    if (scale == 1.0f)
        g.drawImageAt (scaleImage, 0, 0);
    else
        g.drawImage (scaleImage, 0.0f, 0.0f, static_cast<float> (w), static_cast<float> (h), 0, 0, scaleImage.getWidth(),
                     scaleImage.getHeight());
}

void MeterComponent::paintBar (juce::Graphics& g, int length)
{
    if (length < 0)
        return;

    // A level that is not current is shown, in grey, as the last one known.
    const int h = getHeight();
    const auto start = current ? startColour : startColour.withSaturation (0.0f).withMultipliedAlpha (0.5f);
    const auto end = current ? endColour : endColour.withSaturation (0.0f).withMultipliedAlpha (0.5f);
    // A vertical gradient with the start colour at the top and bottom edges and the end colour at
    // mid-height.
    juce::ColourGradient gradient (start, 0.0f, 1.0f, start, 0.0f, static_cast<float> (h - 2), false);
    gradient.addColour (0.5, end);
    g.setGradientFill (gradient);

    // The strip left of the scale, from x 3 to the bar's left edge, fills whenever any bar shows.
    g.fillRect (3, bar.getY(), juce::jmax (0, bar.getX() - 3), bar.getHeight());

    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (bar);
    // The rectangle starts 5 pixels left of the bar and is clipped to it, so only the right end
    // shows rounded; a length of 80 ends at bar.getX() + 80.
    g.fillRoundedRectangle (static_cast<float> (bar.getX() - 5), static_cast<float> (bar.getY()), static_cast<float> (length + 5),
                            static_cast<float> (bar.getHeight()), 5.0f);
}

void MeterComponent::paintPeakMarker (juce::Graphics& g, int position)
{
    if (position < 0)
        return;

    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (bar);
    // A 10-pixel marker centred on the peak's pixel: an outline in the end colour around a fill in
    // the start colour.
    const float x = static_cast<float> (bar.getX() + position) - 5.0f;
    const float y = static_cast<float> (bar.getY());
    const float height = static_cast<float> (bar.getHeight());
    g.setColour (endColour);
    g.fillRoundedRectangle (x, y, 10.0f, height, 5.0f);
    g.setColour (startColour);
    g.fillRoundedRectangle (x + 1.0f, y + 1.0f, 8.0f, height - 2.0f, 5.0f);
}
