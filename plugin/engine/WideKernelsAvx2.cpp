// Built with AVX2 code generation (and without fused multiply-adds), and
// called only after the processor has been found to have AVX2. Everything
// compiled here must stay here: the file includes only the engine's own
// formula headers and instantiates their templates for its own lane type, so
// that no function shared with the rest of the program is ever compiled for
// AVX2 (the build checks the object for such symbols).

#include "WideKernels.h"

#include "FastMath.h"
#include "TubeShape.h"
#include "LineView.h"

#include <immintrin.h>

namespace vovu::kernels::eightLanes
{
// Eight single-precision lanes, with the operations of FloatLanes, lane by lane.
struct Lanes8
{
    __m256 v;

    Lanes8 (__m256 lanes) noexcept : v (lanes) {}
    Lanes8 (float broadcast) noexcept : v (_mm256_set1_ps (broadcast)) {}

    friend Lanes8 operator+ (Lanes8 a, Lanes8 b) noexcept { return _mm256_add_ps (a.v, b.v); }
    friend Lanes8 operator- (Lanes8 a, Lanes8 b) noexcept { return _mm256_sub_ps (a.v, b.v); }
    friend Lanes8 operator* (Lanes8 a, Lanes8 b) noexcept { return _mm256_mul_ps (a.v, b.v); }
    friend Lanes8 operator/ (Lanes8 a, Lanes8 b) noexcept { return _mm256_div_ps (a.v, b.v); }
};

struct Mask8
{
    __m256 v;
};

// As FloatLanes: NaN stays NaN through the clamp, comparisons are ordered.
inline Lanes8 clampLanes (Lanes8 x, float lo, float hi) noexcept
{
    return _mm256_min_ps (_mm256_set1_ps (hi), _mm256_max_ps (_mm256_set1_ps (lo), x.v));
}
inline Mask8 greaterLanes (Lanes8 a, Lanes8 b) noexcept { return { _mm256_cmp_ps (a.v, b.v, _CMP_GT_OQ) }; }
inline Mask8 lessLanes (Lanes8 a, Lanes8 b) noexcept { return { _mm256_cmp_ps (a.v, b.v, _CMP_LT_OQ) }; }
inline Lanes8 selectLanes (Mask8 condition, Lanes8 ifTrue, Lanes8 ifFalse) noexcept
{
    return _mm256_or_ps (_mm256_and_ps (condition.v, ifTrue.v), _mm256_andnot_ps (condition.v, ifFalse.v));
}
inline Lanes8 negateLanes (Lanes8 x) noexcept { return _mm256_xor_ps (x.v, _mm256_set1_ps (-0.0f)); }

namespace
{
// Four lanes in the low half, the high half cleared.
Lanes8 lowHalfOf (const float* four) noexcept
{
    return _mm256_insertf128_ps (_mm256_setzero_ps(), _mm_loadu_ps (four), 0);
}

void shapeTubeBands (const TubeShapeLanes& shape, const float* bands, float* pairs, size_t count) noexcept
{
    const auto twice = [] (const float* four) { return Lanes8 (_mm256_broadcast_ps (reinterpret_cast<const __m128*> (four))); };
    const Lanes8 gain = twice (shape.gain), bias = twice (shape.bias), tanhOfBias = twice (shape.tanhOfBias), scale = twice (shape.scale);

    // Each half: out[0] + out[2], out[1] + out[3], as the four-lane form.
    const auto sums = [] (Lanes8 out)
    {
        const __m256 upper = _mm256_castpd_ps (_mm256_unpackhi_pd (_mm256_castps_pd (out.v), _mm256_castps_pd (out.v)));
        return _mm256_add_ps (out.v, upper);
    };

    size_t s = 0;
    for (; s + 2 <= count; s += 2)
    {
        const Lanes8 x = _mm256_loadu_ps (bands + 4 * s);
        const __m256 summed = sums (tubeBiasedTanh (x, gain, bias, tanhOfBias, scale));
        // The pair of each half, side by side.
        const __m256d packed = _mm256_permute4x64_pd (_mm256_castps_pd (summed), 0x08);
        _mm_storeu_ps (pairs + 2 * s, _mm256_castps256_ps128 (_mm256_castpd_ps (packed)));
    }
    if (s < count)
    {
        const __m256 summed = sums (tubeBiasedTanh (lowHalfOf (bands + 4 * s), gain, bias, tanhOfBias, scale));
        _mm_storel_pi (reinterpret_cast<__m64*> (pairs + 2 * s), _mm256_castps256_ps128 (summed));
    }
}

void sinesOfPhases (float* values, size_t count) noexcept
{
    size_t j = 0;
    for (; j + 8 <= count; j += 8)
        _mm256_storeu_ps (values + j, sinOfPhaseOf (Lanes8 (_mm256_loadu_ps (values + j))).v);
    for (; j + 4 <= count; j += 4)
        _mm_storeu_ps (values + j, _mm256_castps256_ps128 (sinOfPhaseOf (lowHalfOf (values + j)).v));
    for (; j < count; ++j)
    {
        alignas (16) float one[4] = { values[j], 0.0f, 0.0f, 0.0f };
        values[j] = _mm256_cvtss_f32 (sinOfPhaseOf (lowHalfOf (one)).v);
    }
}
void symmetricSums (const float* history, int length, const float* taps, int numTaps, float* out, int outStride, int n) noexcept
{
    // Eight outputs per lane set, sixteen at a time: each lane sums in the order of j.
    const auto store = [out, outStride] (__m256 sums, int first)
    {
        if (outStride == 1)
            return _mm256_storeu_ps (out + first, sums);
        alignas (32) float v[8];
        _mm256_store_ps (v, sums);
        for (int m = 0; m < 8; ++m)
            out[(first + m) * outStride] = v[m];
    };
    int i = 0;
    for (; i + 16 <= n; i += 16)
    {
        const float* w = history + i;
        __m256 s0 = _mm256_setzero_ps(), s1 = _mm256_setzero_ps();
        for (int j = 0; j < numTaps; ++j)
        {
            const __m256 t = _mm256_set1_ps (taps[j]);
            const int far = length - 1 - j;
            s0 = _mm256_add_ps (s0, _mm256_mul_ps (_mm256_add_ps (_mm256_loadu_ps (w + j), _mm256_loadu_ps (w + far)), t));
            s1 = _mm256_add_ps (s1, _mm256_mul_ps (_mm256_add_ps (_mm256_loadu_ps (w + j + 8), _mm256_loadu_ps (w + far + 8)), t));
        }
        store (s0, i);
        store (s1, i + 8);
    }
    for (; i + 8 <= n; i += 8)
    {
        const float* w = history + i;
        __m256 s0 = _mm256_setzero_ps();
        for (int j = 0; j < numTaps; ++j)
            s0 = _mm256_add_ps (s0, _mm256_mul_ps (_mm256_add_ps (_mm256_loadu_ps (w + j), _mm256_loadu_ps (w + length - 1 - j)),
                                                   _mm256_set1_ps (taps[j])));
        store (s0, i);
    }
    for (; i < n; ++i)
        out[i * outStride] = detail::symmetricSumAt (history + i, length, taps, numTaps);
}
// Eight reads at once, each lane the arithmetic of VovuLine::readFourFrom.
__m256 readEight (const LineView& line, const float* distances, int pending) noexcept
{
    const __m256 d = _mm256_min_ps (_mm256_max_ps (_mm256_loadu_ps (distances), _mm256_set1_ps (2.0f)), _mm256_set1_ps (line.longestDistance));
    const __m256i whole = _mm256_cvttps_epi32 (d);
    const __m256 fraction = _mm256_sub_ps (d, _mm256_cvtepi32_ps (whole));
    const __m256 onWhole = _mm256_cmp_ps (fraction, _mm256_setzero_ps(), _CMP_EQ_OQ);
    __m256i i = _mm256_sub_epi32 (_mm256_add_epi32 (_mm256_set1_epi32 (line.writeIndex + pending - 2), _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7)), whole);
    i = _mm256_sub_epi32 (i, _mm256_castps_si256 (onWhole)); // + 1 on a whole distance
    const Lanes8 f = _mm256_andnot_ps (onWhole, _mm256_sub_ps (_mm256_set1_ps (1.0f), fraction));

    alignas (32) int first[8];
    _mm256_store_si256 (reinterpret_cast<__m256i*> (first), _mm256_and_si256 (_mm256_sub_epi32 (i, _mm256_set1_epi32 (1)), _mm256_set1_epi32 (line.mask)));
    const auto pointsOf = [&] (int a, int b)
    { return _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm_loadu_ps (line.samples + first[a])), _mm_loadu_ps (line.samples + first[b]), 1); };
    __m256 p0 = pointsOf (0, 4), p1 = pointsOf (1, 5), p2 = pointsOf (2, 6), p3 = pointsOf (3, 7);
    // Each half transposed: the points xm1, x0, x1, x2 of reads 0-3 and 4-7.
    const __m256 t0 = _mm256_unpacklo_ps (p0, p1), t1 = _mm256_unpacklo_ps (p2, p3);
    const __m256 t2 = _mm256_unpackhi_ps (p0, p1), t3 = _mm256_unpackhi_ps (p2, p3);
    const Lanes8 xm1 = _mm256_shuffle_ps (t0, t1, _MM_SHUFFLE (1, 0, 1, 0));
    const Lanes8 x0 = _mm256_shuffle_ps (t0, t1, _MM_SHUFFLE (3, 2, 3, 2));
    const Lanes8 x1 = _mm256_shuffle_ps (t2, t3, _MM_SHUFFLE (1, 0, 1, 0));
    const Lanes8 x2 = _mm256_shuffle_ps (t2, t3, _MM_SHUFFLE (3, 2, 3, 2));
    return catmullRom<Lanes8> (xm1, x0, x1, x2, f).v;
}

void readLine (const LineView& line, const float* distances, float* out, size_t count) noexcept
{
    size_t j = 0;
    for (; j + 8 <= count; j += 8)
        _mm256_storeu_ps (out + j, readEight (line, distances + j, static_cast<int> (j)));
    if (j < count)
    {
        // The rest with distances of 2 after them, read and left.
        alignas (32) float rest[8] = { 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f }, reads[8];
        for (size_t r = 0; j + r < count; ++r)
            rest[r] = distances[j + r];
        _mm256_store_ps (reads, readEight (line, rest, static_cast<int> (j)));
        for (size_t r = 0; j + r < count; ++r)
            out[j + r] = reads[r];
    }
}
} // namespace

// Constant data: taking it runs no code built here.
extern const Set lanes;
const Set lanes { shapeTubeBands, sinesOfPhases, symmetricSums, readLine, "AVX2, eight lanes" };
} // namespace vovu::kernels::eightLanes
