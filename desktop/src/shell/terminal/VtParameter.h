#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace Tarnwick::Shell::Terminal {

// One control-sequence parameter: its number, then one number per ':' sub-parameter; -1 marks a
// number that was not given. Fixed storage, so collecting parameters never allocates.
class VtParameter {
public:
    static constexpr int maxValues = 16;
    static constexpr int maxNumber = 99999;

    std::span<const std::int32_t> values() const { return {values_.data(), std::size_t(count_)}; }
    // The n-th number, or -1 when it is missing.
    std::int32_t value(int index) const { return index < count_ ? values_[std::size_t(index)] : -1; }
    int count() const { return count_; }

    void addDigit(int digit)
    {
        std::int32_t &v = values_[std::size_t(count_ - 1)];
        const std::int32_t next = (v < 0 ? 0 : v) * 10 + digit;
        v = next > maxNumber ? maxNumber : next;
    }
    // The last number, for a caller that collects a run of digits itself; setLast() stores the
    // result, which follows the same rule as addDigit() for each digit.
    std::int32_t last() const { return values_[std::size_t(count_ - 1)]; }
    void setLast(std::int32_t value) { values_[std::size_t(count_ - 1)] = value; }
    void addSubParameter()
    {
        if (count_ < maxValues)
            values_[std::size_t(count_++)] = -1;
    }
    void reset()
    {
        count_ = 1;
        values_[0] = -1;
    }

private:
    std::array<std::int32_t, maxValues> values_ {-1};
    int count_ = 1;
};

} // namespace Tarnwick::Shell::Terminal
