// Build tool: renders an SVG file into a square PNG of 8-bit RGBA with the framework's own SVG
// reader, the one the program draws its pictures with. Usage: zelk_svg_to_png in.svg out.png size

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 4)
    {
        std::cerr << "usage: zelk_svg_to_png <in.svg> <out.png> <size>\n";
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI framework;
    const juce::File input (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const juce::File output (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
    const int size = juce::String (argv[3]).getIntValue();

    const auto drawable = juce::Drawable::createFromSVGFile (input);
    if (drawable == nullptr || size <= 0 || size > 4096)
    {
        std::cerr << "zelk_svg_to_png: cannot read " << argv[1] << " or bad size\n";
        return 1;
    }

    juce::Image image (juce::Image::ARGB, size, size, true);
    {
        juce::Graphics g (image);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        drawable->drawWithin (g, { 0.0f, 0.0f, (float) size, (float) size }, juce::RectanglePlacement::stretchToFit, 1.0f);
    }

    output.deleteFile();
    juce::FileOutputStream stream (output);
    juce::PNGImageFormat png;
    if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
    {
        std::cerr << "zelk_svg_to_png: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
