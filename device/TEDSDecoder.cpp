/*
 * Decodes one image in two stages that share a TEDSBitReader: first the Basic TEDS fields from bit
 * 0, then transducer records one after another. A record counts only when it starts with selector
 * 0 and the microphone template's id. The definition trees are built in the constructor and only
 * read afterwards.
 */
#include "TEDSDecoder.h"
#include "TEDSIdentifiers.h"

TEDSDecoder::TEDSDecoder (juce::MemoryBlock bytes)
    : basicDefinitions (makeBasicTEDSDefinitions()),
      reader (bytes)
{
    addMicrophoneTemplate (templateDefinitions);
}

TEDSDecoder::~TEDSDecoder() = default;

juce::ValueTree TEDSDecoder::makeBasicTEDSDefinitions()
{
    juce::ValueTree group (TEDSIdentifiers::get().TEDS);

    auto add = [&group] (const char* text, int bitLength, int rule) {
        group.appendChild (TEDSMicrophoneTemplate::makeField (text, text, bitLength, rule), nullptr);
    };

    // The five widths add up to 14 + 15 + 5 + 6 + 24 = 64 bits.
    add ("Manufacturer ID", 14, TEDSBitReader::integerRule);
    add ("Model number", 15, TEDSBitReader::integerRule);
    add ("Version letter", 5, TEDSBitReader::fiveBitTextRule);
    add ("Version number", 6, TEDSBitReader::integerRule);
    add ("Serial number", 24, TEDSBitReader::integerRule);
    return group;
}

void TEDSDecoder::addMicrophoneTemplate (juce::ValueTree& group)
{
    TEDSMicrophoneTemplate::build (group);
}

juce::Result TEDSDecoder::decode (juce::ValueTree& teds)
{
    const auto& ids = TEDSIdentifiers::get();

    // Every decode reads the image from its first bit, so a second one gives the same tree.
    reader.rewind();

    // An all-ones image (or an empty one) fails before anything is read; teds keeps its children.
    if (reader.hasEveryBitSet())
        return juce::Result::fail ("TEDS device not detected");

    juce::ValueTree decoded (ids.TEDS);
    reader.decodeFields (basicDefinitions, decoded);

    juce::ValueTree transducers (ids.Transducers);

    while (! reader.isAtEnd())
    {
        auto transducer = decodeTransducer();

        // The first unrecognised record ends the list; its selector and id bits have already been
        // read.
        if (! transducer.isValid())
            break;

        transducers.appendChild (transducer, nullptr);
    }

    decoded.appendChild (transducers, nullptr);

    teds.removeAllChildren (nullptr);

    // The children are moved one at a time because a child can have only one parent; teds keeps
    // its own type and properties.
    while (decoded.getNumChildren() > 0)
    {
        auto child = decoded.getChild (0);
        decoded.removeChild (0, nullptr);
        teds.appendChild (child, nullptr);
    }

    return juce::Result::ok();
}

juce::ValueTree TEDSDecoder::decodeTransducer()
{
    const auto& ids = TEDSIdentifiers::get();

    // Both the 2-bit selector and the 8-bit template id must match, otherwise the record is
    // refused.
    if (reader.readBits ("Selector", 2) != 0)
        return {};

    if (reader.readBits ("TemplateID", 8) != (juce::uint32) TEDSMicrophoneTemplate::templateId)
        return {};

    juce::ValueTree transducer (ids.Transducer);
    transducer.setProperty (ids.TransducerName, TEDSMicrophoneTemplate::transducerName, nullptr);
    reader.decodeFields (templateDefinitions, transducer);
    return transducer;
}
