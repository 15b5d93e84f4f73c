#pragma once

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "EngineParameters.h"
#include "FloatLanes.h"
#include "LineView.h"
#include "RingMask.h"

// One channel's echo memory: a power-of-two ring of oversampled samples, read
// at a fractional distance with 4-point cubic (Catmull-Rom) interpolation.
// The first samples of the ring are repeated after its end, so the four
// points of a read always lie side by side in memory.
struct VovuLine
{
    static constexpr int guardSamples = 3; // copies of samples[0..2] after the ring
    std::vector<float> samples;
    int length = 0;
    int mask = 0;
    int writeIndex = 0;
    float longestDistance = 0.0f; // oversampled samples

    static constexpr float wobbleRoomMs = 60.0f; // beyond the longest delay

    // Room for the longest delay plus the wobble at spec.sampleRate, the
    // oversampled rate (Hz).
    void prepare (const juce::dsp::ProcessSpec& spec)
    {
        const auto oversampledRate = static_cast<float> (spec.sampleRate);
        const auto n = static_cast<int> (std::ceil (oversampledRate * (longestDelayMs + wobbleRoomMs) / 1000.0f));
        mask = ringMaskAbove (n + 7);
        length = mask + 1;
        samples.assign (static_cast<size_t> (length + guardSamples), 0.0f);
        longestDistance = static_cast<float> (length - 4);
        writeIndex = 0;
    }

    // Reads `distance` oversampled samples behind the newest stored sample,
    // never closer than 2. The whole samples come from integer arithmetic and
    // the fraction from the distance alone, so the fraction is as exact as the
    // distance itself, however far the write index has run.
    // `pending` counts samples that the caller will write before this read
    // would have happened in order: the read is placed as if they were written.
    float read (float distance, int pending = 0) const noexcept { return readFrom (view(), distance, pending); }

    // The line as plain data, for the reads below and the wide kernels.
    LineView view() const noexcept { return { samples.data(), mask, writeIndex, longestDistance }; }

    // read (distance, pending) of the line seen through `line`.
    static float readFrom (const LineView& line, float distance, int pending) noexcept
    {
        // Never closer than 2, never beyond the ring; NaN reads at 2.
        const float d = distance > 2.0f ? (distance < line.longestDistance ? distance : line.longestDistance) : 2.0f;
        const int whole = static_cast<int> (d); // d is positive: truncation is floor
        const float fraction = d - static_cast<float> (whole); // exact: d and its floor share an exponent range
        // position = writeIndex - 1 - d = (writeIndex - 2 - whole) + (1 - fraction)
        int i = line.writeIndex + pending - 2 - whole;
        float f = 1.0f - fraction;
        if (fraction == 0.0f)
        {
            i += 1;
            f = 0.0f;
        }

        const float xm1 = line.samples[static_cast<size_t> ((i - 1) & line.mask)];
        const float x0 = line.samples[static_cast<size_t> (i & line.mask)];
        const float x1 = line.samples[static_cast<size_t> ((i + 1) & line.mask)];
        const float x2 = line.samples[static_cast<size_t> ((i + 2) & line.mask)];
        return catmullRom (xm1, x0, x1, x2, f);
    }

#if VOVU_HAS_FLOAT_LANES
    // Four reads of the line seen through `line` at once: lane j is
    // readFrom (line, distances[j], pending + j), bit for bit.
    static FloatLanes readFourFrom (const LineView& line, const float* distances, int pending) noexcept
    {
        const __m128 d = _mm_min_ps (_mm_max_ps (_mm_loadu_ps (distances), _mm_set1_ps (2.0f)), _mm_set1_ps (line.longestDistance));
        const __m128i whole = _mm_cvttps_epi32 (d);
        const __m128 fraction = _mm_sub_ps (d, _mm_cvtepi32_ps (whole));
        const __m128 onWhole = _mm_cmpeq_ps (fraction, _mm_setzero_ps());
        __m128i i = _mm_sub_epi32 (_mm_add_epi32 (_mm_set1_epi32 (line.writeIndex + pending - 2), _mm_setr_epi32 (0, 1, 2, 3)), whole);
        i = _mm_sub_epi32 (i, _mm_castps_si128 (onWhole)); // + 1 on a whole distance
        const __m128 f = _mm_andnot_ps (onWhole, _mm_sub_ps (_mm_set1_ps (1.0f), fraction));

        alignas (16) int first[4];
        _mm_store_si128 (reinterpret_cast<__m128i*> (first), _mm_and_si128 (_mm_sub_epi32 (i, _mm_set1_epi32 (1)), _mm_set1_epi32 (line.mask)));
        __m128 p0 = _mm_loadu_ps (line.samples + first[0]);
        __m128 p1 = _mm_loadu_ps (line.samples + first[1]);
        __m128 p2 = _mm_loadu_ps (line.samples + first[2]);
        __m128 p3 = _mm_loadu_ps (line.samples + first[3]);
        _MM_TRANSPOSE4_PS (p0, p1, p2, p3); // now the points xm1, x0, x1, x2 of the four reads
        return catmullRom<FloatLanes> (p0, p1, p2, p3, f);
    }
#endif

    // Silence, write position kept.
    void reset() noexcept { std::fill (samples.begin(), samples.end(), 0.0f); }

    void write (float value) noexcept
    {
        samples[static_cast<size_t> (writeIndex)] = value;
        if (writeIndex < guardSamples)
            samples[static_cast<size_t> (length + writeIndex)] = value;
        writeIndex = (writeIndex + 1) & mask;
    }

    // write (values[j * stride]) for j from 0 to count - 1.
    void writeRun (const float* values, int count, int stride) noexcept
    {
        for (int j = 0; j < count;)
        {
            const int run = std::min (count - j, length - writeIndex);
            float* out = samples.data() + writeIndex;
            for (int r = 0; r < run; ++r)
                out[r] = values[(j + r) * stride];
            j += run;
            writeIndex = (writeIndex + run) & mask;
        }
        std::copy (samples.begin(), samples.begin() + guardSamples, samples.begin() + length);
    }

    // a.writeRun (pairs, count, 2) and b.writeRun (pairs + 1, count, 2): the
    // two channels of interleaved pairs, split four at a time where the two
    // lines stand at the same place.
    static void writeRunOfPairs (VovuLine& a, VovuLine& b, const float* pairs, int count) noexcept
    {
        if (a.writeIndex != b.writeIndex || a.length != b.length)
        {
            a.writeRun (pairs, count, 2);
            b.writeRun (pairs + 1, count, 2);
            return;
        }
        for (int j = 0; j < count;)
        {
            const int run = std::min (count - j, a.length - a.writeIndex);
            float* outA = a.samples.data() + a.writeIndex;
            float* outB = b.samples.data() + b.writeIndex;
            const float* in = pairs + 2 * j;
            int r = 0;
#if VOVU_HAS_FLOAT_LANES
            for (; r + FloatLanes::size <= run; r += FloatLanes::size)
            {
                const __m128 first = _mm_loadu_ps (in + 2 * r), second = _mm_loadu_ps (in + 2 * r + 4);
                _mm_storeu_ps (outA + r, _mm_shuffle_ps (first, second, _MM_SHUFFLE (2, 0, 2, 0)));
                _mm_storeu_ps (outB + r, _mm_shuffle_ps (first, second, _MM_SHUFFLE (3, 1, 3, 1)));
            }
#endif
            for (; r < run; ++r)
            {
                outA[r] = in[2 * r];
                outB[r] = in[2 * r + 1];
            }
            j += run;
            a.writeIndex = b.writeIndex = (a.writeIndex + run) & a.mask;
        }
        for (auto* line : { &a, &b })
            std::copy (line->samples.begin(), line->samples.begin() + guardSamples, line->samples.begin() + line->length);
    }
};
