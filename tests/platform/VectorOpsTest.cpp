/*
 * Runs the same arithmetic checks on VectorOps for float and for double, first writing to a
 * separate output and then in place. Results are compared exactly with plain scalar expressions.
 */
#include "platform/VectorOps.h"

#include <gtest/gtest.h>

#include <vector>

template <typename T>
class VectorOpsTest : public ::testing::Test
{
};

using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE (VectorOpsTest, SampleTypes);

// 37 elements: not a multiple of any SIMD width, so the loops' remainders are covered too.
TYPED_TEST (VectorOpsTest, EachOperationOutOfPlaceAndInPlace)
{
    using T = TypeParam;
    const int n = 37;
    // One element more than the count, preset to -7, so that a write past the end shows up.
    std::vector<T> a ((size_t) n), b ((size_t) n), out ((size_t) n + 1, T (-7));
    for (int i = 0; i < n; ++i)
    {
        // Both inputs are small multiples of 0.25, which float holds exactly, so exact comparison
        // works even for the chained products.
        a[(size_t) i] = T (i) * T (0.5) - T (3);
        b[(size_t) i] = T (2) - T (i) * T (0.25);
    }

    VectorOps::add (out.data(), a.data(), b.data(), n);
    for (size_t i = 0; i < (size_t) n; ++i)
        ASSERT_EQ (out[i], a[i] + b[i]);
    EXPECT_EQ (out[(size_t) n], T (-7)) << "wrote past the count";

    VectorOps::subtract (out.data(), a.data(), b.data(), n);
    for (size_t i = 0; i < (size_t) n; ++i)
        ASSERT_EQ (out[i], a[i] - b[i]);

    VectorOps::multiply (out.data(), a.data(), b.data(), n);
    for (size_t i = 0; i < (size_t) n; ++i)
        ASSERT_EQ (out[i], a[i] * b[i]);

    VectorOps::scale (out.data(), a.data(), T (-1.5), n);
    for (size_t i = 0; i < (size_t) n; ++i)
        ASSERT_EQ (out[i], a[i] * T (-1.5));

    auto data = a;
    VectorOps::add (data.data(), b.data(), n);
    VectorOps::multiply (data.data(), b.data(), n);
    VectorOps::scale (data.data(), T (2), n);
    for (size_t i = 0; i < (size_t) n; ++i)
        ASSERT_EQ (data[i], (a[i] + b[i]) * b[i] * T (2));

    VectorOps::add (data.data(), b.data(), 0);
    // Had the negative count been processed, data[0] would be 0 and not (-3 + 2) * 2 * 2 = -4.
    VectorOps::scale (data.data(), T (0), -3);
    EXPECT_EQ (data[0], (a[0] + b[0]) * b[0] * T (2)) << "a count of 0 or less changes nothing";
}
