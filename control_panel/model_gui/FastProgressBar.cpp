/*
 * Draws a tree's "Progress" as a bar and follows its "Running" flag with the bar's visibility,
 * listening to the tree from construction until destruction. paint draws shownProgress with
 * percentText's label instead of the framework's animated value.
 */
#include "FastProgressBar.h"

#include "ThreadedBackgroundTask.h"

#include <cmath>

// The ProgressValue base is constructed before juce::ProgressBar, so the reference passed to the
// framework's bar names a double that already exists.
FastProgressBar::FastProgressBar (juce::ValueTree boundTree)
    : juce::ProgressBar (shownProgress), tree (std::move (boundTree))
{
    applyRunning();
    tree.addListener (this);
}

FastProgressBar::~FastProgressBar()
{
    tree.removeListener (this);
}

void FastProgressBar::setProgress (double p)
{
    // Only the top is capped: 1.3 shows as 1.0, while negative values pass through.
    shownProgress = juce::jmin (1.0, p);
    repaint();
}

juce::String FastProgressBar::percentText (double value)
{
    // nearbyint rounds in the current mode, which is to nearest with ties to even by default.
    const auto percent = std::nearbyint (value * 100.0);
    // NaN or an infinite value shows as "0%".
    if (! std::isfinite (percent))
        return "0%";
    // The clamp keeps the cast to int64 in range: 1e20 shows as "1000000000000000%".
    return juce::String (static_cast<juce::int64> (juce::jlimit (-1.0e15, 1.0e15, percent))) + "%";
}

void FastProgressBar::paint (juce::Graphics& g)
{
    getLookAndFeel().drawProgressBar (g, *this, getWidth(), getHeight(), shownProgress, percentText (shownProgress));
}

void FastProgressBar::visibilityChanged()
{
    // The framework's bar starts its 30 ms animation timer here; this one never does.
    if (auto* parent = getParentComponent())
        parent->repaint (getBounds());
}

void FastProgressBar::valueTreePropertyChanged (juce::ValueTree& changedTree, const juce::Identifier& property)
{
    // Changes in child trees also reach this listener and are ignored.
    if (changedTree != tree)
        return;

    if (property == ThreadedBackgroundTask::progressProperty())
        setProgress (static_cast<double> (tree[property]));
    else if (property == ThreadedBackgroundTask::runningProperty())
        applyRunning();
}

void FastProgressBar::applyRunning()
{
    // A missing property reads as a void var, which converts to false, so the bar stays hidden.
    setVisible (static_cast<bool> (tree[ThreadedBackgroundTask::runningProperty()]));
}
