/* rwgvec.h - the generic vectors of the container layer.
 *
 * RWGVector<E> is a fixed-length vector: a length and a storage array that
 * the vector owns together with its elements (for pointer elements, the
 * pointers, never the objects they point to). Its length changes only by
 * reshape/resize. RWGOrderedVector<E> is a growing vector: a fixed-length
 * vector used as storage (its length is the capacity) and a count of the
 * entries in use at its front; when an entry is added to a full vector the
 * capacity grows by exactly RW_GROWTH elements (never by doubling), so
 * every growth copies all elements into new storage and references into
 * the old storage become invalid.
 *
 * Checked accesses (operator[]) raise RWBoundsErr for an index at or
 * beyond the length (fixed) or the number of entries (ordered); operator()
 * does not check. Elements are value-initialised when storage is made, so
 * new numbers are 0 and new strings empty. Every reallocation builds the
 * new storage first: when copying an element throws, the new storage is
 * freed, the exception passes on and the vector keeps its old storage.
 */
#ifndef RWGVEC_H
#define RWGVEC_H

#include "rwerr.h"

#include <algorithm>
#include <memory>
#include <utility>

inline constexpr unsigned RW_GROWTH = 64;
inline constexpr unsigned RW_DEFAULT_CAPACITY = 64;

template <class E>
class RWGVector {
public:
    RWGVector() = default;
    explicit RWGVector(unsigned n) : len_(n), data_(rw_alloc(n)) {}
    RWGVector(unsigned n, const E &value) : RWGVector(n)
    {
        for (unsigned i = 0; i < n; ++i)
            data_[i] = value;
    }
    RWGVector(const RWGVector &other) : len_(other.len_), data_(rw_alloc(other.len_))
    {
        std::copy(other.data_.get(), other.data_.get() + len_, data_.get());
    }
    RWGVector(RWGVector &&other) noexcept
        : len_(std::exchange(other.len_, 0u)), data_(std::move(other.data_))
    {
    }
    virtual ~RWGVector() = default;

    RWGVector &operator=(const RWGVector &other)
    {
        if (this == &other)
            return *this;
        RWGVector copy(other);
        swap(copy);
        return *this;
    }
    RWGVector &operator=(RWGVector &&other) noexcept
    {
        if (this != &other) {
            len_ = std::exchange(other.len_, 0u);
            data_ = std::move(other.data_);
        }
        return *this;
    }
    /* Assigns value to every element, from the last to the first. */
    RWGVector &operator=(const E &value)
    {
        for (unsigned i = len_; i > 0; --i)
            data_[i - 1] = value;
        return *this;
    }

    E &operator()(unsigned i) { return data_[i]; }
    const E &operator()(unsigned i) const { return data_[i]; }
    E &operator[](unsigned i)
    {
        boundsCheck(i);
        return data_[i];
    }
    const E &operator[](unsigned i) const
    {
        boundsCheck(i);
        return data_[i];
    }

    E *data() { return data_.get(); }
    const E *data() const { return data_.get(); }
    unsigned length() const { return len_; }

    /* New storage of n elements keeping the first min(length, n); nothing
     * when n is the length; no storage for n = 0. */
    void reshape(unsigned n)
    {
        if (n == len_)
            return;
        std::unique_ptr<E[]> fresh = rw_alloc(n);
        std::copy(data_.get(), data_.get() + std::min(len_, n), fresh.get());
        data_ = std::move(fresh);
        len_ = n;
    }
    void resize(unsigned n) { reshape(n); }

    void swap(RWGVector &other) noexcept
    {
        std::swap(len_, other.len_);
        std::swap(data_, other.data_);
    }

protected:
    void boundsCheck(unsigned i) const
    {
        if (i >= len_)
            rw_throwBounds(i, len_);
    }

private:
    static std::unique_ptr<E[]> rw_alloc(unsigned n)
    {
        return n ? std::unique_ptr<E[]>(new E[n]()) : std::unique_ptr<E[]>();
    }

    unsigned len_ = 0;
    std::unique_ptr<E[]> data_;
};

template <class E>
class RWGOrderedVector {
public:
    RWGOrderedVector() : storage_(RW_DEFAULT_CAPACITY) {}
    explicit RWGOrderedVector(unsigned capacity) : storage_(capacity) {}
    RWGOrderedVector(const RWGOrderedVector &) = default;
    RWGOrderedVector(RWGOrderedVector &&other) noexcept
        : storage_(std::move(other.storage_)), entries_(std::exchange(other.entries_, 0u))
    {
    }
    RWGOrderedVector &operator=(const RWGOrderedVector &other)
    {
        if (this != &other) {
            RWGVector<E> copy(other.storage_);
            storage_.swap(copy);
            entries_ = other.entries_;
        }
        return *this;
    }
    RWGOrderedVector &operator=(RWGOrderedVector &&other) noexcept
    {
        if (this != &other) {
            storage_ = std::move(other.storage_);
            entries_ = std::exchange(other.entries_, 0u);
        }
        return *this;
    }
    virtual ~RWGOrderedVector() = default;

    E &operator()(unsigned i) { return storage_(i); }
    const E &operator()(unsigned i) const { return storage_(i); }
    E &operator[](unsigned i)
    {
        boundsCheck(i);
        return storage_(i);
    }
    const E &operator[](unsigned i) const
    {
        boundsCheck(i);
        return storage_(i);
    }

    void clear() { entries_ = 0; }
    E *data() { return storage_.data(); }
    const E *data() const { return storage_.data(); }
    unsigned entries() const { return entries_; }
    unsigned length() const { return entries_; }
    int isEmpty() const { return entries_ == 0 ? 1 : 0; }
    /* Number of elements the storage holds before the next growth. */
    unsigned capacity() const { return storage_.length(); }

    /* Position of the first entry equal to value, else the all-ones value. */
    unsigned index(const E &value) const
    {
        for (unsigned i = 0; i < entries_; ++i)
            if (storage_(i) == value)
                return i;
        return RW_NPOS32;
    }

    /* The value is taken by copy: it may be an entry of this vector, which
     * a growth would move. */
    void insert(E value)
    {
        rw_grow();
        storage_(entries_) = std::move(value);
        ++entries_;
    }
    void push(E value) { insert(std::move(value)); }
    /* Stores value at i, moving entries i.. up by one; i may be the number
     * of entries (append); a larger i raises RWBoundsErr. */
    void insertAt(unsigned i, E value)
    {
        if (i > entries_)
            rw_throwBounds(i, entries_ + 1u);
        rw_grow();
        for (unsigned j = entries_; j > i; --j)
            storage_(j) = std::move(storage_(j - 1));
        storage_(i) = std::move(value);
        ++entries_;
    }
    /* Removes entry i, moving the entries above it down by one. */
    void removeAt(unsigned i)
    {
        boundsCheck(i);
        for (unsigned j = i + 1; j < entries_; ++j)
            storage_(j - 1) = std::move(storage_(j));
        --entries_;
    }
    /* Removes and returns the last entry; an empty vector raises
     * RWBoundsErr. */
    E pop()
    {
        if (entries_ == 0)
            rw_throwBounds(RW_NPOS32, 0);
        --entries_;
        return storage_(entries_);
    }
    /* Capacity n when n is above the number of entries, else nothing. */
    void resize(unsigned n)
    {
        if (n > entries_)
            storage_.reshape(n);
    }

protected:
    void boundsCheck(unsigned i) const
    {
        if (i >= entries_)
            rw_throwBounds(i, entries_);
    }

private:
    void rw_grow()
    {
        if (entries_ >= storage_.length()) {
            if (entries_ > RW_NPOS32 - 1 - RW_GROWTH)
                rw_throwBounds(entries_, entries_);
            storage_.reshape(entries_ + RW_GROWTH);
        }
    }

    RWGVector<E> storage_;
    unsigned entries_ = 0;
};

#endif
