#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace detail
{
/** Holds the bar's progress so that it exists before the framework's bar reads it. */
struct ProgressValue
{
    double shownProgress = 0.0;
};
} // namespace detail

/** A progress bar bound to a tree: shows "Progress" with a percentage and follows "Running" with
    its visibility. It never animates: it repaints only when the progress changes or it is shown
    or hidden, so idle bars cost nothing. Message thread only. */
class FastProgressBar : private detail::ProgressValue, public juce::ProgressBar, private juce::ValueTree::Listener
{
public:
    explicit FastProgressBar (juce::ValueTree tree);
    ~FastProgressBar() override;

    /** Shows min (1, p) and repaints. */
    void setProgress (double p);

    double getProgress() const { return shownProgress; }

    /** The text shown for a progress: times 100, rounded to the nearest integer with ties to
        the even neighbour, followed by "%" (0.125 gives "12%", 0.135 "14%"). */
    static juce::String percentText (double progress);

    void paint (juce::Graphics& g) override;
    void visibilityChanged() override;

private:
    void valueTreePropertyChanged (juce::ValueTree& changedTree, const juce::Identifier& property) override;
    void applyRunning();

    juce::ValueTree tree;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FastProgressBar)
};
