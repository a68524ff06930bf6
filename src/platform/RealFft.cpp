#include "platform/RealFft.h"

#include <fftw3.h>

#include <algorithm>
#include <climits>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

int nextFftSize (int minimum) noexcept
{
    if (minimum <= 0)
        return 1;

    int highestBit = 0;
    while ((minimum >> highestBit) > 1)
        ++highestBit;

    // The power of two above the highest bit always qualifies; look for a smaller product.
    long long best = 1LL << (highestBit + 1);
    if (minimum >= 32)
        for (long long twos = 32; twos < best; twos *= 2)
            for (long long threes = twos; threes < best; threes *= 3)
                for (long long candidate = threes; candidate < best; candidate *= 5)
                    if (candidate >= minimum)
                    {
                        best = candidate;
                        break;
                    }

    return best <= INT_MAX ? (int) best : 0;
}

namespace
{
// FFTW's planner keeps global state and is not thread-safe; every plan creation and destruction
// of the process goes through this one mutex. Executing a plan needs no lock. The host may load
// other plug-ins that plan with the same shared FFTW library from their own threads: FFTW's own
// planner lock, switched on once here, covers those too.
std::mutex& plannerMutex()
{
    static std::mutex mutex;
    static const bool sharedPlannerIsSafe = []
    {
        fftw_make_planner_thread_safe();
        fftwf_make_planner_thread_safe();
        return true;
    }();
    (void) sharedPlannerIsSafe;
    return mutex;
}

template <typename Sample>
struct Fftw;

template <>
struct Fftw<float>
{
    using Plan = fftwf_plan;
    using Complex = fftwf_complex;

    static void* allocate (size_t bytes) { return fftwf_malloc (bytes); }
    static void free (void* p) { fftwf_free (p); }
    static int alignmentOf (float* p) { return fftwf_alignment_of (p); }
    static Plan planForward (int n, float* in, Complex* out, unsigned flags)
    {
        return fftwf_plan_dft_r2c_1d (n, in, out, flags);
    }
    static Plan planInverse (int n, Complex* in, float* out, unsigned flags)
    {
        return fftwf_plan_dft_c2r_1d (n, in, out, flags);
    }
    static void executeForward (Plan p, float* in, Complex* out) { fftwf_execute_dft_r2c (p, in, out); }
    static void executeInverse (Plan p, Complex* in, float* out) { fftwf_execute_dft_c2r (p, in, out); }
    static void destroy (Plan p) { fftwf_destroy_plan (p); }
};

template <>
struct Fftw<double>
{
    using Plan = fftw_plan;
    using Complex = fftw_complex;

    static void* allocate (size_t bytes) { return fftw_malloc (bytes); }
    static void free (void* p) { fftw_free (p); }
    static int alignmentOf (double* p) { return fftw_alignment_of (p); }
    static Plan planForward (int n, double* in, Complex* out, unsigned flags)
    {
        return fftw_plan_dft_r2c_1d (n, in, out, flags);
    }
    static Plan planInverse (int n, Complex* in, double* out, unsigned flags)
    {
        return fftw_plan_dft_c2r_1d (n, in, out, flags);
    }
    static void executeForward (Plan p, double* in, Complex* out) { fftw_execute_dft_r2c (p, in, out); }
    static void executeInverse (Plan p, Complex* in, double* out) { fftw_execute_dft_c2r (p, in, out); }
    static void destroy (Plan p) { fftw_destroy_plan (p); }
};

template <typename Sample>
typename Fftw<Sample>::Complex* asFftw (std::complex<Sample>* p) noexcept
{
    // std::complex<T> is laid out as T[2], exactly like FFTW's complex type.
    return reinterpret_cast<typename Fftw<Sample>::Complex*> (p);
}

template <typename Sample>
bool isAligned (const Sample* p) noexcept
{
    return Fftw<Sample>::alignmentOf (const_cast<Sample*> (p)) == 0;
}
} // namespace

// Both plans are made out of place on buffers from FFTW's allocator, so they may be executed
// on any pair of distinct buffers with FFTW's SIMD alignment (checked before each use).
template <typename Sample>
struct RealFft<Sample>::Plans
{
    typename Fftw<Sample>::Plan forward = nullptr;
    typename Fftw<Sample>::Plan inverse = nullptr;

    ~Plans()
    {
        if (forward == nullptr && inverse == nullptr)
            return;

        const std::lock_guard<std::mutex> lock (plannerMutex());
        destroyLocked();
    }

    void destroyLocked()
    {
        if (forward != nullptr)
            Fftw<Sample>::destroy (forward);
        if (inverse != nullptr)
            Fftw<Sample>::destroy (inverse);
        forward = inverse = nullptr;
    }
};

template <typename Sample>
const typename RealFft<Sample>::Plans* RealFft<Sample>::acquirePlans (int size)
{
    using Plans = typename RealFft<Sample>::Plans;
    using F = Fftw<Sample>;

    // Plans live until the process ends: a few sizes at most, and a rate or quality change back
    // to a former size then never plans again. The mutex is constructed before the cache, so it
    // outlives the cache's destruction at exit.
    std::mutex& mutex = plannerMutex();
    static std::map<int, std::unique_ptr<Plans>> cache;

    const std::lock_guard<std::mutex> lock (mutex);

    if (auto found = cache.find (size); found != cache.end())
        return found->second.get();

    auto* time = static_cast<Sample*> (F::allocate (sizeof (Sample) * (size_t) size));
    auto* bins = static_cast<typename F::Complex*> (F::allocate (sizeof (typename F::Complex) * (size_t) (size / 2 + 1)));

    auto plans = std::make_unique<Plans>();
    if (time != nullptr && bins != nullptr)
    {
        plans->forward = F::planForward (size, time, bins, FFTW_ESTIMATE | FFTW_PRESERVE_INPUT);
        plans->inverse = F::planInverse (size, bins, time, FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
    }

    F::free (time);
    F::free (bins);

    if (plans->forward == nullptr || plans->inverse == nullptr)
    {
        plans->destroyLocked(); // so that its destructor need not take the lock held here
        return nullptr;
    }

    return cache.emplace (size, std::move (plans)).first->second.get();
}

template <typename Sample>
RealFft<Sample>::~RealFft()
{
    release();
}

template <typename Sample>
RealFft<Sample>::RealFft (RealFft&& other) noexcept
    : size (std::exchange (other.size, 0))
    , plans (std::exchange (other.plans, nullptr))
    , spectrumScratch (std::exchange (other.spectrumScratch, nullptr))
    , timeScratch (std::exchange (other.timeScratch, nullptr))
{
}

template <typename Sample>
RealFft<Sample>& RealFft<Sample>::operator= (RealFft&& other) noexcept
{
    if (this != &other)
    {
        release();
        size = std::exchange (other.size, 0);
        plans = std::exchange (other.plans, nullptr);
        spectrumScratch = std::exchange (other.spectrumScratch, nullptr);
        timeScratch = std::exchange (other.timeScratch, nullptr);
    }
    return *this;
}

template <typename Sample>
bool RealFft<Sample>::prepare (int newSize)
{
    if (newSize == size && isPrepared())
        return true;

    release();

    if (newSize < 2 || (newSize & 1) != 0)
        return false;

    using F = Fftw<Sample>;
    const Plans* newPlans = acquirePlans (newSize);
    auto* newSpectrum = static_cast<Complex*> (F::allocate (sizeof (Complex) * (size_t) (newSize / 2 + 1)));
    auto* newTime = static_cast<Sample*> (F::allocate (sizeof (Sample) * (size_t) newSize));

    if (newPlans == nullptr || newSpectrum == nullptr || newTime == nullptr)
    {
        F::free (newSpectrum);
        F::free (newTime);
        return false;
    }

    std::fill (newSpectrum, newSpectrum + newSize / 2 + 1, Complex());
    std::fill (newTime, newTime + newSize, Sample());

    plans = newPlans;
    spectrumScratch = newSpectrum;
    timeScratch = newTime;
    size = newSize;
    return true;
}

template <typename Sample>
void RealFft<Sample>::release() noexcept
{
    Fftw<Sample>::free (spectrumScratch);
    Fftw<Sample>::free (timeScratch);
    spectrumScratch = nullptr;
    timeScratch = nullptr;
    plans = nullptr; // the cache keeps them
    size = 0;
}

template <typename Sample>
void RealFft<Sample>::forwardInto (const Sample* input, Complex* bins) noexcept
{
    auto* source = const_cast<Sample*> (input); // the plan preserves its input

    if (! isAligned (input))
    {
        std::copy (input, input + size, timeScratch);
        source = timeScratch;
    }

    Fftw<Sample>::executeForward (plans->forward, source, asFftw (bins));
}

template <typename Sample>
void RealFft<Sample>::inverseFromScratch (Sample* output) noexcept
{
    if (isAligned (output))
    {
        Fftw<Sample>::executeInverse (plans->inverse, asFftw (spectrumScratch), output);
        return;
    }

    Fftw<Sample>::executeInverse (plans->inverse, asFftw (spectrumScratch), timeScratch);
    std::copy (timeScratch, timeScratch + size, output);
}

template <typename Sample>
void RealFft<Sample>::forwardOrdered (const Sample* input, Sample* output) noexcept
{
    if (! isPrepared())
        return;

    forwardInto (input, spectrumScratch);

    const int half = size / 2;
    output[0] = spectrumScratch[0].real();
    output[1] = spectrumScratch[half].real();
    std::copy (reinterpret_cast<const Sample*> (spectrumScratch + 1),
               reinterpret_cast<const Sample*> (spectrumScratch + half),
               output + 2);
}

template <typename Sample>
void RealFft<Sample>::inverseOrdered (const Sample* input, Sample* output) noexcept
{
    if (! isPrepared())
        return;

    const int half = size / 2;
    spectrumScratch[0] = Complex (input[0], 0);
    spectrumScratch[half] = Complex (input[1], 0);
    std::copy (input + 2, input + size, reinterpret_cast<Sample*> (spectrumScratch + 1));

    inverseFromScratch (output);
}

template <typename Sample>
void RealFft<Sample>::forward (const Sample* input, Complex* bins) noexcept
{
    if (! isPrepared())
        return;

    if (isAligned (reinterpret_cast<Sample*> (bins)))
    {
        forwardInto (input, bins);
        return;
    }

    forwardInto (input, spectrumScratch);
    std::copy (spectrumScratch, spectrumScratch + size / 2 + 1, bins);
}

template <typename Sample>
void RealFft<Sample>::inverse (const Complex* bins, Sample* output) noexcept
{
    if (! isPrepared())
        return;

    // The complex-to-real transform overwrites its input, so it always runs on the scratch copy.
    const int half = size / 2;
    std::copy (bins, bins + half + 1, spectrumScratch);
    spectrumScratch[0].imag (0);
    spectrumScratch[half].imag (0);

    inverseFromScratch (output);
}

template class RealFft<float>;
template class RealFft<double>;
