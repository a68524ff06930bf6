#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>

/** An owned, zero-initialised array of trivially copyable values whose start is aligned to
    `Alignment` bytes (64 by default: a cache line, and enough for any SIMD width). Allocates only
    in allocate(); move-only. */
template <typename T, size_t Alignment = 64>
class AlignedBuffer
{
public:
    static_assert (std::is_trivially_copyable<T>::value, "AlignedBuffer holds plain values");
    static_assert ((Alignment & (Alignment - 1)) == 0 && Alignment >= alignof (T), "bad alignment");

    AlignedBuffer() = default;
    explicit AlignedBuffer (size_t count) { allocate (count); }
    ~AlignedBuffer() { std::free (data_); }

    AlignedBuffer (AlignedBuffer&& other) noexcept
        : data_ (std::exchange (other.data_, nullptr)), size_ (std::exchange (other.size_, 0))
    {
    }

    AlignedBuffer& operator= (AlignedBuffer&& other) noexcept
    {
        std::swap (data_, other.data_);
        std::swap (size_, other.size_);
        return *this;
    }

    AlignedBuffer (const AlignedBuffer&) = delete;
    AlignedBuffer& operator= (const AlignedBuffer&) = delete;

    /** Replaces the contents by `count` zeroed values. Returns false (and holds nothing) when the
        memory cannot be had. */
    bool allocate (size_t count)
    {
        std::free (data_);
        data_ = nullptr;
        size_ = 0;

        if (count == 0)
            return true;

        const size_t bytes = ((count * sizeof (T) + Alignment - 1) / Alignment) * Alignment;
        data_ = static_cast<T*> (std::aligned_alloc (Alignment, bytes));
        if (data_ == nullptr)
            return false;

        std::memset (static_cast<void*> (data_), 0, bytes);
        size_ = count;
        return true;
    }

    void clear() noexcept
    {
        if (data_ != nullptr)
            std::memset (static_cast<void*> (data_), 0, size_ * sizeof (T));
    }

    T* data() noexcept { return data_; }
    const T* data() const noexcept { return data_; }
    size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }

    T& operator[] (size_t i) noexcept { return data_[i]; }
    const T& operator[] (size_t i) const noexcept { return data_[i]; }

private:
    T* data_ = nullptr;
    size_t size_ = 0;
};
