#pragma once

#include <complex>
#include <cstddef>
#include <type_traits>

/** The smallest FFT size of the form 2^a x 3^b x 5^c with a >= 5 that is not below `minimum`
    (`minimum` itself when it has that form). Below 32 the answer is the power of two above
    minimum's highest set bit (16 -> 32, 5 -> 8); a minimum of 0 or less gives 1, and 0 means
    no such size fits an int.
    Every transform size of the plug-in comes from this rule, and the sizes show in results,
    so callers use it rather than rounding up to a power of two. */
int nextFftSize (int minimum) noexcept;

/** A real-input FFT of one even size N, in single (float) or double precision, on FFTW3.

    Both directions are unnormalised: inverse (forward (x)) == N * x.
    The forward transform uses e^(-2 pi i k n / N), the inverse e^(+2 pi i k n / N).

    Two spectrum layouts:
    - ordered (N values): [0] the real DC bin, [1] the real Nyquist bin (bin N/2), then
      [2k] and [2k + 1] the real and imaginary parts of bin k for 1 <= k < N/2;
    - complex bins (N/2 + 1 values): bins[k] is bin k for 0 <= k <= N/2; the imaginary parts
      of bins[0] and bins[N/2] are zero after a forward transform and ignored by the inverse.

    prepare() does all planning and allocation; the transforms then neither allocate nor lock,
    so they may run on the audio thread. Plans are shared process-wide and cached by size:
    preparing again at a size that was planned before creates no plan. One RealFft owns its
    scratch memory, so one object must not run two transforms at the same time; separate
    objects of the same size run safely on different threads. Buffers need no particular
    alignment (unaligned ones go through an aligned scratch copy). */
template <typename Sample>
class RealFft
{
public:
    static_assert (std::is_same<Sample, float>::value || std::is_same<Sample, double>::value,
                   "RealFft exists for float and double");

    using Complex = std::complex<Sample>;

    RealFft() = default;
    explicit RealFft (int size) { prepare (size); }
    ~RealFft();

    RealFft (const RealFft&) = delete;
    RealFft& operator= (const RealFft&) = delete;
    RealFft (RealFft&& other) noexcept;
    RealFft& operator= (RealFft&& other) noexcept;

    /** Readies the transform for `size` (even, at least 2). Returns false and leaves the object
        unprepared for any other size. Preparing at the current size again does nothing.
        May lock and allocate: call it from preparation, never from the audio thread. */
    bool prepare (int size);

    /** Frees the scratch memory; the object is unprepared afterwards. */
    void release() noexcept;

    bool isPrepared() const noexcept { return size > 0; }
    int getSize() const noexcept { return size; }

    /** N time samples -> N values in the ordered layout. `input` may equal `output`. */
    void forwardOrdered (const Sample* input, Sample* output) noexcept;

    /** N values in the ordered layout -> N time samples (times N). `input` may equal `output`;
        otherwise it is left unchanged. */
    void inverseOrdered (const Sample* input, Sample* output) noexcept;

    /** N time samples -> N/2 + 1 complex bins. */
    void forward (const Sample* input, Complex* bins) noexcept;

    /** N/2 + 1 complex bins -> N time samples (times N). `bins` is left unchanged. */
    void inverse (const Complex* bins, Sample* output) noexcept;

private:
    struct Plans;
    static const Plans* acquirePlans (int size);

    void forwardInto (const Sample* input, Complex* bins) noexcept;
    void inverseFromScratch (Sample* output) noexcept;

    int size = 0;
    const Plans* plans = nullptr;
    Complex* spectrumScratch = nullptr; // N/2 + 1 bins, aligned for the plans
    Sample* timeScratch = nullptr;      // N samples, used when a caller's buffer is unaligned
};

extern template class RealFft<float>;
extern template class RealFft<double>;
