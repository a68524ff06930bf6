#pragma once

#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
 #define FERROWIN_SAMPLE_SSE2 1
 #include <emmintrin.h>
#else
 #define FERROWIN_SAMPLE_SSE2 0
#endif

/** A stereo sample: left and right as one 16-byte pair, processed together.

    Every engine operation is written once as a template and runs on `double` (the mono engines)
    and on `S_Sample` (the stereo engine). Arithmetic acts on both channels alike; a filter
    coefficient (always a double) multiplies both. On x86 the pair is one SSE2 register, elsewhere
    two plain doubles that the compiler is free to vectorise.

    A default-constructed sample is silent (0, 0), so filter states start at rest.
*/
struct alignas (16) S_Sample
{
#if FERROWIN_SAMPLE_SSE2
    __m128d v;

    S_Sample() noexcept : v (_mm_setzero_pd()) {}
    S_Sample (double left, double right) noexcept : v (_mm_set_pd (right, left)) {}
    explicit S_Sample (double both) noexcept : v (_mm_set1_pd (both)) {}
    explicit S_Sample (__m128d pair) noexcept : v (pair) {}

    double left() const noexcept { return _mm_cvtsd_f64 (v); }
    double right() const noexcept { return _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v)); }

    S_Sample operator+ (S_Sample o) const noexcept { return S_Sample (_mm_add_pd (v, o.v)); }
    S_Sample operator- (S_Sample o) const noexcept { return S_Sample (_mm_sub_pd (v, o.v)); }
    S_Sample operator* (S_Sample o) const noexcept { return S_Sample (_mm_mul_pd (v, o.v)); }
    S_Sample operator/ (S_Sample o) const noexcept { return S_Sample (_mm_div_pd (v, o.v)); }
    S_Sample operator* (double g) const noexcept { return S_Sample (_mm_mul_pd (v, _mm_set1_pd (g))); }
    S_Sample operator- () const noexcept { return S_Sample (_mm_sub_pd (_mm_setzero_pd(), v)); }
#else
    double v[2];

    S_Sample() noexcept : v { 0.0, 0.0 } {}
    S_Sample (double left, double right) noexcept : v { left, right } {}
    explicit S_Sample (double both) noexcept : v { both, both } {}

    double left() const noexcept { return v[0]; }
    double right() const noexcept { return v[1]; }

    S_Sample operator+ (S_Sample o) const noexcept { return { v[0] + o.v[0], v[1] + o.v[1] }; }
    S_Sample operator- (S_Sample o) const noexcept { return { v[0] - o.v[0], v[1] - o.v[1] }; }
    S_Sample operator* (S_Sample o) const noexcept { return { v[0] * o.v[0], v[1] * o.v[1] }; }
    S_Sample operator/ (S_Sample o) const noexcept { return { v[0] / o.v[0], v[1] / o.v[1] }; }
    S_Sample operator* (double g) const noexcept { return { v[0] * g, v[1] * g }; }
    S_Sample operator- () const noexcept { return { -v[0], -v[1] }; }
#endif

    S_Sample& operator+= (S_Sample o) noexcept { return *this = *this + o; }
    S_Sample& operator-= (S_Sample o) noexcept { return *this = *this - o; }
    S_Sample& operator*= (S_Sample o) noexcept { return *this = *this * o; }
    S_Sample& operator*= (double g) noexcept { return *this = *this * g; }

    bool operator== (S_Sample o) const noexcept { return left() == o.left() && right() == o.right(); }
    bool operator!= (S_Sample o) const noexcept { return ! (*this == o); }
};

inline S_Sample operator* (double g, S_Sample s) noexcept { return s * g; }

static_assert (sizeof (S_Sample) == 16 && alignof (S_Sample) == 16, "S_Sample must be one 16-byte pair");

/** What generic engine code needs to know of a sample type. */
template <typename T>
struct SampleTraits;

template <>
struct SampleTraits<double>
{
    static constexpr int numChannels = 1;
    static double channel (double s, int) noexcept { return s; }
};

template <>
struct SampleTraits<S_Sample>
{
    static constexpr int numChannels = 2;
    static double channel (S_Sample s, int ch) noexcept { return ch == 0 ? s.left() : s.right(); }
};

/** Up to 32 frames of one sample type with their count: the unit every processing stage works on
    in place. One frame of spare room keeps stages that look one frame ahead within the block. */
template <typename T>
struct SampleBlock
{
    static constexpr int maxFrames = 32;

    alignas (16) T frames[maxFrames + 1] {};
    int32_t count = 0;

    T& operator[] (int i) noexcept { return frames[i]; }
    const T& operator[] (int i) const noexcept { return frames[i]; }

    /** Takes over the other block's frame count and its used frames (a dry copy). */
    void copyFrom (const SampleBlock& other) noexcept
    {
        count = other.count;

        for (int i = 0; i < count; ++i)
            frames[i] = other.frames[i];
    }

    T* begin() noexcept { return frames; }
    T* end() noexcept { return frames + count; }
    const T* begin() const noexcept { return frames; }
    const T* end() const noexcept { return frames + count; }
};
