#include "TEDSImageWriter.h"

#include "TEDSBitReader.h"
#include "TEDSDecoder.h"
#include "TEDSTestIdentifiers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <random>

namespace
{
// Sets TZ for the life of the object and puts the previous zone back afterwards.
class ScopedTimeZone
{
public:
    explicit ScopedTimeZone (const char* zone)
    {
        if (const char* old = std::getenv ("TZ"))
            previous = old;
        setenv ("TZ", zone, 1);
        tzset();
    }

    ~ScopedTimeZone()
    {
        if (previous)
            setenv ("TZ", previous->c_str(), 1);
        else
            unsetenv ("TZ");
        tzset();
    }

private:
    std::optional<std::string> previous;
};

// The date text by the C library's UTC calendar, which knows no daylight saving.
juce::String referenceDate (int daysSince1998)
{
    static const char* const months[] = { "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    const std::time_t instant = 883612800 + (std::time_t) daysSince1998 * 86400; // 1 Jan 1998 UTC
    std::tm parts {};
    gmtime_r (&instant, &parts);
    return juce::String (parts.tm_mday) + " " + months[parts.tm_mon] + " " + juce::String (parts.tm_year + 1900);
}
} // namespace

TEST (TEDSDecoder, DatesDoNotDependOnTheTimeZone)
{
    // Southern zones whose daylight saving starts at local midnight, so that midnight does
    // not exist on the first day of summer time; the rule is also given in POSIX form in
    // case the zone database is missing.
    for (const char* zone : { "<-03>3<-02>,M10.3.0/0,M2.3.0/0", "America/Sao_Paulo" })
    {
        ScopedTimeZone timeZone (zone);
        SCOPED_TRACE (zone);

        for (int days = 0; days < 65536; ++days)
            ASSERT_EQ (TEDSBitReader::dateText (days), referenceDate (days)) << days;

        // Through the decoder: 15 Oct 2017, the first day of summer time in the first zone.
        TEDSImageWriter writer;
        writer.basicTEDS (1, 1, 1, 1, 1);
        MicrophoneRecord record;
        record.calibrationDate = 7227;
        record.writeTo (writer);
        juce::ValueTree teds (ids.TEDS);
        ASSERT_TRUE (TEDSDecoder (writer.block()).decode (teds).wasOk());
        EXPECT_EQ (teds.getChildWithName (ids.Transducers).getChild (0).getChild (7)[ids.FriendlyValue],
                   juce::var ("15 Oct 2017"));
    }
}

TEST (TEDSDecoder, SameBytesGiveTheSameTree)
{
    TEDSImageWriter writer;
    writer.basicTEDS (43, 1234, 2, 3, 4);
    MicrophoneRecord record;
    record.responseCase = true;
    record.response[5] = 17;
    record.writeTo (writer);

    TEDSDecoder decoder (writer.block());
    juce::ValueTree first (ids.TEDS), second (ids.TEDS);
    ASSERT_TRUE (decoder.decode (first).wasOk());
    ASSERT_TRUE (decoder.decode (second).wasOk()); // the same decoder again
    EXPECT_TRUE (first.isEquivalentTo (second));

    ASSERT_TRUE (TEDSDecoder (writer.block()).decode (second).wasOk()); // into a tree that holds a decode
    EXPECT_TRUE (first.isEquivalentTo (second));
    EXPECT_EQ (second.getNumChildren(), 6);
}

// Random images of random length, many of them with a template-27 header after the
// Basic TEDS so that records of every shape are read, some cut off by the end of data.
TEST (TEDSDecoder, RandomImagesDecodeSafely)
{
    std::mt19937 random (20260101);
    std::uniform_int_distribution<int> byte (0, 255);

    for (int run = 0; run < 20000; ++run)
    {
        const size_t size = run % 10 == 0 ? (size_t) (run / 10 % 140) : 128;
        TEDSImageWriter writer (size);
        for (auto& b : writer.data())
            b = (std::uint8_t) byte (random);

        if (run % 3 != 0)
        {
            auto& data = writer.data();
            for (size_t bit = 64; bit < 74 && bit / 8 < data.size(); ++bit) // selector 0, template ID 27
            {
                const bool one = ((27u << 2) >> (bit - 64)) & 1u;
                data[bit / 8] = (std::uint8_t) ((data[bit / 8] & ~(1u << (bit % 8))) | (one ? 1u << (bit % 8) : 0u));
            }
        }

        TEDSDecoder decoder (writer.block());
        juce::ValueTree teds (ids.TEDS);
        const auto result = decoder.decode (teds);

        if (result.failed())
        {
            ASSERT_EQ (teds.getNumChildren(), 0) << run;
            continue;
        }

        ASSERT_EQ (teds.getNumChildren(), 6) << run;
        for (const auto& transducer : teds.getChildWithName (ids.Transducers))
        {
            const int fields = transducer.getNumChildren();
            ASSERT_TRUE (fields >= 11 && fields <= 24) << run;
        }

        if (run % 100 == 0)
        {
            juce::ValueTree again (ids.TEDS);
            ASSERT_TRUE (decoder.decode (again).wasOk());
            ASSERT_TRUE (teds.isEquivalentTo (again)) << run;
        }
    }
}
