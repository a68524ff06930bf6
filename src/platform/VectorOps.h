#pragma once

#include <type_traits>

/** Element-wise operations on float and double arrays for the audio engine, the display curves
    and the data interface. Plain loops that the compiler vectorises; the destination may be one
    of the sources (in-place use), so no pointer is declared restrict. Counts of 0 or less do
    nothing. */
struct VectorOps
{
    /** dest[i] = a[i] + b[i] */
    template <typename T>
    static void add (T* dest, const T* a, const T* b, int count) noexcept
    {
        checkType<T>();
        for (int i = 0; i < count; ++i)
            dest[i] = a[i] + b[i];
    }

    /** dest[i] += source[i] */
    template <typename T>
    static void add (T* dest, const T* source, int count) noexcept
    {
        add (dest, dest, source, count);
    }

    /** dest[i] = source[i] * factor */
    template <typename T>
    static void scale (T* dest, const T* source, T factor, int count) noexcept
    {
        checkType<T>();
        for (int i = 0; i < count; ++i)
            dest[i] = source[i] * factor;
    }

    /** data[i] *= factor */
    template <typename T>
    static void scale (T* data, T factor, int count) noexcept
    {
        scale (data, data, factor, count);
    }

    /** dest[i] = a[i] - b[i] (note the order: the second source is subtracted from the first) */
    template <typename T>
    static void subtract (T* dest, const T* a, const T* b, int count) noexcept
    {
        checkType<T>();
        for (int i = 0; i < count; ++i)
            dest[i] = a[i] - b[i];
    }

    /** dest[i] = a[i] * b[i] */
    template <typename T>
    static void multiply (T* dest, const T* a, const T* b, int count) noexcept
    {
        checkType<T>();
        for (int i = 0; i < count; ++i)
            dest[i] = a[i] * b[i];
    }

    /** dest[i] *= source[i] */
    template <typename T>
    static void multiply (T* dest, const T* source, int count) noexcept
    {
        multiply (dest, dest, source, count);
    }

private:
    template <typename T>
    static constexpr void checkType() noexcept
    {
        static_assert (std::is_same<T, float>::value || std::is_same<T, double>::value,
                       "VectorOps works on float and double arrays");
    }
};
