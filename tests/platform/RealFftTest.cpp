/*
 * Compares the real-input transform with a slow reference DFT and with itself, for float and
 * double. Noise goes through forwardOrdered or forward, and the result is held against the
 * reference bins, against the input times n after an inverse, or against a second run that must
 * match exactly. The ordered layout packs a spectrum into n values: the real parts of DC and
 * Nyquist first, then a real and imaginary pair for each bin between them. The last test repeats
 * preparation and transforms on sixteen threads and expects the results of one.
 */
#include "platform/RealFft.h"

#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <thread>
#include <vector>

namespace
{
// Reference DFT in long double: bins 0..N/2 of a real signal, e^(-2 pi i k n / N).
std::vector<std::complex<double>> referenceDft (const std::vector<double>& x)
{
    const size_t n = x.size();
    const long double pi = 3.141592653589793238462643383279502884L;
    // The bins above N/2 of a real signal are conjugates of those below, so n / 2 + 1 bins hold
    // everything; 32 samples give 17.
    std::vector<std::complex<double>> bins (n / 2 + 1);
    for (size_t k = 0; k <= n / 2; ++k)
    {
        long double re = 0, im = 0;
        for (size_t t = 0; t < n; ++t)
        {
            // Whole turns do not change the phase, so only the remainder of k * t is used, which
            // keeps the angle small and its rounding error low. For n = 32, k = 5 and t = 10, the
            // product 50 becomes 18.
            const long double phase = -2.0L * pi * (long double) ((k * t) % n) / (long double) n;
            re += x[t] * std::cos (phase);
            im += x[t] * std::sin (phase);
        }
        bins[k] = { (double) re, (double) im };
    }
    return bins;
}

template <typename T>
std::vector<T> convert (const std::vector<double>& x)
{
    return std::vector<T> (x.begin(), x.end());
}

template <typename T>
double tolerance (int n)
{
    // Errors of a well-conditioned FFT grow like log N; sums of N unit-sized values grow like sqrt N.
    const double eps = std::is_same<T, float>::value ? 1e-6 : 1e-14;
    // For float and n = 32 this is 20 * 1e-6 * 5.66 * 5, about 5.7e-4. It needs n of at least 2,
    // as log2 (1) would make the tolerance zero.
    return 20.0 * eps * std::sqrt ((double) n) * std::log2 ((double) n);
}
} // namespace

TEST (NextFftSize, FollowsTheTwoThreeFiveRuleWithAtLeastThirtyTwo)
{
    struct Case
    {
        int minimum, expected;
    };
    // From a minimum of 32 up, each expected size is the next multiple of 32 with no prime factor
    // beyond 2, 3 and 5. So 4900 gives 5120 = 32 * 160, because the multiples from 32 * 154 to 32
    // * 159 each contain a larger prime. Below 32 the answers are powers of two above the minimum:
    // 1 gives 2 and 16 gives 32.
    const Case cases[] = {
        { 0, 1 },      { 1, 2 },         { 5, 8 },         { 16, 32 },       { 31, 32 },       { 32, 32 },
        { 33, 64 },    { 65, 96 },       { 186, 192 },     { 256, 256 },     { 280, 288 },     { 512, 512 },
        { 558, 576 },  { 1024, 1024 },   { 1114, 1152 },   { 4900, 5120 },   { 5334, 5760 },   { 9800, 10240 },
        { 10667, 11520 }, { 19600, 20000 }, { 21334, 21600 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (nextFftSize (c.minimum), c.expected) << "minimum " << c.minimum;
}

template <typename T>
class RealFftTest : public ::testing::Test
{
};

using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE (RealFftTest, SampleTypes);

TYPED_TEST (RealFftTest, MatchesTheDefinitionInBothLayouts)
{
    using T = TypeParam;
    for (int n : { 2, 32, 96, 288, 480, 5760 })
    {
        const auto x = testenv::uniformNoise ((size_t) n, (unsigned) n);
        const auto expected = referenceDft (x);
        const auto input = convert<T> (x);
        const double tol = tolerance<T> (n);

        RealFft<T> fft;
        ASSERT_TRUE (fft.prepare (n));

        std::vector<T> ordered ((size_t) n);
        fft.forwardOrdered (input.data(), ordered.data());
        EXPECT_NEAR (ordered[0], expected[0].real(), tol) << n;
        // DC and Nyquist are purely real for real input, so Nyquist can take the slot where the
        // imaginary part of DC would be.
        EXPECT_NEAR (ordered[1], expected[(size_t) n / 2].real(), tol) << n;
        // Bin k sits at 2k and 2k + 1. For n = 2 there is no bin between DC and Nyquist, and the
        // loop does not run.
        for (int k = 1; k < n / 2; ++k)
        {
            ASSERT_NEAR (ordered[(size_t) (2 * k)], expected[(size_t) k].real(), tol) << n << " bin " << k;
            ASSERT_NEAR (ordered[(size_t) (2 * k + 1)], expected[(size_t) k].imag(), tol) << n << " bin " << k;
        }

        std::vector<std::complex<T>> bins ((size_t) n / 2 + 1);
        fft.forward (input.data(), bins.data());
        for (int k = 0; k <= n / 2; ++k)
        {
            ASSERT_NEAR (bins[(size_t) k].real(), expected[(size_t) k].real(), tol) << n << " bin " << k;
            ASSERT_NEAR (bins[(size_t) k].imag(), expected[(size_t) k].imag(), tol) << n << " bin " << k;
        }
        // These two must be exactly zero, not just within the tolerance.
        EXPECT_EQ (bins[0].imag(), T (0));
        EXPECT_EQ (bins[(size_t) n / 2].imag(), T (0));
    }
}

TYPED_TEST (RealFftTest, InverseOfForwardIsTheInputTimesN)
{
    using T = TypeParam;
    for (int n : { 32, 288, 1152, 21600 })
    {
        const auto input = convert<T> (testenv::uniformNoise ((size_t) n, 7u));
        RealFft<T> fft (n);
        ASSERT_TRUE (fft.isPrepared());

        std::vector<T> spectrum ((size_t) n), back ((size_t) n);
        fft.forwardOrdered (input.data(), spectrum.data());
        const auto spectrumCopy = spectrum;
        fft.inverseOrdered (spectrum.data(), back.data());
        EXPECT_EQ (spectrum, spectrumCopy) << "the inverse must not change its input";

        std::vector<std::complex<T>> bins ((size_t) n / 2 + 1);
        std::vector<T> backFromBins ((size_t) n);
        fft.forward (input.data(), bins.data());
        const auto binsCopy = bins;
        fft.inverse (bins.data(), backFromBins.data());
        EXPECT_EQ (bins, binsCopy) << "the inverse must not change its input";

        // Neither direction divides by n, so the round trip returns the input scaled by n, and the
        // allowed error is scaled with it.
        const double tol = tolerance<T> (n) * n;
        for (size_t i = 0; i < (size_t) n; ++i)
        {
            ASSERT_NEAR (back[i], input[i] * n, tol) << n << " sample " << i;
            ASSERT_NEAR (backFromBins[i], input[i] * n, tol) << n << " sample " << i;
        }
    }
}

TYPED_TEST (RealFftTest, OrderedLayoutPlacesDcNyquistAndPairs)
{
    using T = TypeParam;
    const int n = 64;
    const double pi = 3.14159265358979323846;
    std::vector<T> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = (T) (0.5 + 0.25 * (i % 2 == 0 ? 1 : -1) + std::cos (2 * pi * 3 * i / n)
                             - 2 * std::sin (2 * pi * 5 * i / n));

    RealFft<T> fft (n);
    std::vector<T> spectrum ((size_t) n);
    fft.forwardOrdered (x.data(), spectrum.data());

    // With n = 64 the constant gives 32, the alternating part 16, the cosine of 3 cycles 32 at
    // index 2 * 3, and the sine of 5 cycles 64 at index 2 * 5 + 1. The other slots stay at zero.
    std::vector<double> expected ((size_t) n, 0.0);
    expected[0] = 0.5 * n;  // DC
    expected[1] = 0.25 * n; // Nyquist
    expected[6] = n / 2.0;  // bin 3, real part
    expected[11] = n;       // bin 5, imaginary part: -2 sin -> +i N
    for (size_t i = 0; i < (size_t) n; ++i)
        EXPECT_NEAR (spectrum[i], expected[i], 1e-4) << "element " << i;

    // The inverse reads the same layout back, unnormalised.
    std::vector<T> back ((size_t) n);
    fft.inverseOrdered (spectrum.data(), back.data());
    for (size_t i = 0; i < (size_t) n; ++i)
        EXPECT_NEAR (back[i], x[i] * n, 1e-3);
}

TYPED_TEST (RealFftTest, UnalignedAndInPlaceBuffersGiveTheSameResult)
{
    using T = TypeParam;
    const int n = 480;
    const auto input = convert<T> (testenv::uniformNoise ((size_t) n, 3u));
    RealFft<T> fft (n);

    std::vector<T> reference ((size_t) n);
    fft.forwardOrdered (input.data(), reference.data());

    // One element off FFTW's SIMD alignment on both sides.
    std::vector<T> shiftedIn ((size_t) n + 1), shiftedOut ((size_t) n + 1);
    std::copy (input.begin(), input.end(), shiftedIn.begin() + 1);
    fft.forwardOrdered (shiftedIn.data() + 1, shiftedOut.data() + 1);
    // Equality is exact: a shifted buffer may not lead to different rounding.
    for (size_t i = 0; i < (size_t) n; ++i)
        ASSERT_EQ (shiftedOut[i + 1], reference[i]) << "element " << i;

    std::vector<T> inPlace = input;
    fft.forwardOrdered (inPlace.data(), inPlace.data());
    EXPECT_EQ (inPlace, reference);

    // inPlace holds the spectrum here, equal to reference, so both inverses below start from the
    // same values.
    fft.inverseOrdered (inPlace.data(), inPlace.data());
    std::vector<T> shiftedBack ((size_t) n + 1);
    fft.inverseOrdered (reference.data(), shiftedBack.data() + 1);
    for (size_t i = 0; i < (size_t) n; ++i)
        ASSERT_EQ (shiftedBack[i + 1], inPlace[i]) << "sample " << i;

    // One element more than the n / 2 + 1 bins, to make room for the shift.
    std::vector<std::complex<T>> bins ((size_t) n / 2 + 2);
    fft.forward (shiftedIn.data() + 1, bins.data() + 1); // complex<T> one element off as well
    // Bins 0 and n / 2 are left out because the ordered layout keeps them in slots 0 and 1, where
    // 2k and 2k + 1 do not lead to them.
    for (int k = 1; k < n / 2; ++k)
    {
        ASSERT_EQ (bins[(size_t) k + 1].real(), reference[(size_t) (2 * k)]);
        ASSERT_EQ (bins[(size_t) k + 1].imag(), reference[(size_t) (2 * k + 1)]);
    }
}

TYPED_TEST (RealFftTest, RefusesSizesItCannotServe)
{
    RealFft<TypeParam> fft;
    EXPECT_FALSE (fft.isPrepared());
    // 33 and 5761 are odd, so they have no bin at N/2 for the layout to hold.
    for (int bad : { -4, 0, 1, 33, 5761 })
    {
        EXPECT_FALSE (fft.prepare (bad)) << bad;
        EXPECT_FALSE (fft.isPrepared());
        EXPECT_EQ (fft.getSize(), 0);
    }

    // An unprepared object leaves the output alone rather than touching memory it does not own.
    std::vector<TypeParam> in (8, 1), out (8, 42);
    fft.forwardOrdered (in.data(), out.data());
    EXPECT_EQ (out, std::vector<TypeParam> (8, 42));

    EXPECT_TRUE (fft.prepare (288));
    EXPECT_EQ (fft.getSize(), 288);
    EXPECT_TRUE (fft.prepare (288));
    // A refused size also gives up the earlier one: the object ends unprepared and does not stay
    // at 288.
    EXPECT_FALSE (fft.prepare (7));
    EXPECT_FALSE (fft.isPrepared());
}

TYPED_TEST (RealFftTest, MovedObjectKeepsWorking)
{
    using T = TypeParam;
    RealFft<T> a (64);
    RealFft<T> b (std::move (a));
    // The moved-from object is read on purpose, as it must report itself unprepared once b has
    // taken over.
    EXPECT_FALSE (a.isPrepared());
    ASSERT_EQ (b.getSize(), 64);

    std::vector<T> impulse (64, 0), spectrum (64);
    impulse[0] = 1;
    b.forwardOrdered (impulse.data(), spectrum.data());
    // An impulse at sample 0 has the value 1 in every bin. That puts 1 in slots 0 and 1 and in the
    // even slots of the real parts, and 0 in the odd slots of the imaginary parts.
    for (size_t k = 0; k < 64; ++k)
        EXPECT_EQ (spectrum[k], (k < 2 || k % 2 == 0) ? T (1) : T (0)) << k;
}

// Many objects preparing different sizes at once must not corrupt the shared planner, and a
// plan shared between threads must give every thread its own correct result.
TEST (RealFftThreads, ConcurrentPreparationAndTransformsAgreeWithOneThread)
{
    const int sizes[] = { 64, 96, 160, 288, 576, 1152, 5120, 5760 };
    std::vector<std::vector<double>> expected;
    for (int n : sizes)
    {
        RealFft<double> fft (n);
        const auto x = testenv::uniformNoise ((size_t) n, (unsigned) n);
        std::vector<double> out ((size_t) n);
        fft.forwardOrdered (x.data(), out.data());
        expected.push_back (out);
    }

    // Each thread writes only its own slot and the slots are read after the joins, so plain ints
    // are enough.
    std::vector<int> failures (16, 0);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < failures.size(); ++t)
        threads.emplace_back ([&, t] {
            for (int round = 0; round < 20; ++round)
            {
                // Neighbouring threads start on different sizes, while threads 0 and 8 ask for the
                // same one in each round, so both mixed preparation and sharing of one size come
                // up. Twenty rounds take each thread through all eight sizes.
                const size_t which = (t + (size_t) round) % std::size (sizes);
                const int n = sizes[which];
                RealFft<double> fft;
                RealFft<float> single; // the float planner shares the lock
                if (! fft.prepare (n) || ! single.prepare (n * 2))
                {
                    ++failures[t];
                    continue;
                }
                const auto x = testenv::uniformNoise ((size_t) n, (unsigned) n);
                std::vector<double> out ((size_t) n);
                fft.forwardOrdered (x.data(), out.data());
                if (out != expected[which])
                    ++failures[t];
            }
        });
    for (auto& th : threads)
        th.join();

    for (size_t t = 0; t < failures.size(); ++t)
        EXPECT_EQ (failures[t], 0) << "thread " << t;
}
