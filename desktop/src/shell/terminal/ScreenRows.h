#pragma once

#include "TerminalLine.h"

#include <utility>
#include <vector>

namespace Tarnwick::Shell::Terminal {

// The rows of one screen as a ring: row r is slot (base + r) mod count. Scrolling the whole screen
// moves the base only; scrolling a region moves whichever is shorter, the region or the rows
// outside it, so a region one row short of the screen costs as little as the whole screen.
class ScreenRows {
public:
    ScreenRows(int count, int columns)
        : lines_(std::size_t(count), TerminalLine(columns))
        , count_(lines_.size())
    {
    }

    int size() const { return int(lines_.size()); }
    TerminalLine &operator[](int row) { return lines_[slot(std::size_t(row))]; }
    const TerminalLine &operator[](int row) const { return lines_[slot(std::size_t(row))]; }

    // Every line, in no particular order.
    std::vector<TerminalLine> &all() { return lines_; }

    // Rows top..bottom move up by count (at most the region's height): row top + count becomes
    // row top, and the count lines that were on top end at the bottom of the region, in order.
    void rotateUp(int top, int bottom, int count)
    {
        const std::size_t n = lines_.size();
        const std::size_t height = std::size_t(bottom - top + 1);
        const std::size_t k = std::size_t(count);
        if (height == n) {
            base_ = slot(k);
        } else if (height <= n - height + k) {
            rotateLeft(slot(std::size_t(top)), height, k);
        } else {
            // Move the whole ring, then put the rows outside the region (with the lines that
            // left the region's top) back in place.
            rotateLeft(slot(std::size_t(top) + height), n - height + k, n - height);
            base_ = slot(k);
        }
    }

    // Rows top..bottom move down by count: the count lines at the bottom end on top, in order.
    void rotateDown(int top, int bottom, int count)
    {
        const std::size_t n = lines_.size();
        const std::size_t height = std::size_t(bottom - top + 1);
        const std::size_t k = std::size_t(count);
        if (height == n) {
            base_ = slot(n - k);
        } else if (height <= n - height + k) {
            rotateLeft(slot(std::size_t(top)), height, height - k);
        } else {
            rotateLeft(slot(std::size_t(bottom) + 1 - k), k + n - height, k);
            base_ = slot(n - k);
        }
    }

    // The lines in row order, leaving the ring empty; assign() takes them back.
    std::vector<TerminalLine> take()
    {
        std::vector<TerminalLine> ordered;
        ordered.reserve(lines_.size());
        for (std::size_t r = 0; r < lines_.size(); ++r)
            ordered.push_back(std::move(lines_[slot(r)]));
        lines_.clear();
        count_ = 0;
        base_ = 0;
        return ordered;
    }
    void assign(std::vector<TerminalLine> lines)
    {
        lines_ = std::move(lines);
        count_ = lines_.size();
        base_ = 0;
    }

private:
    std::size_t slot(std::size_t row) const
    {
        // The count is kept beside the lines: their size would be a division by the line's size.
        const std::size_t i = base_ + row;
        return i >= count_ ? i - count_ : i;
    }
    // The cyclic run of length slots from slot start turns left by shift (by three reversals).
    void rotateLeft(std::size_t start, std::size_t length, std::size_t shift)
    {
        shift %= length ? length : 1;
        if (shift == 0)
            return;
        reverse(start, 0, shift);
        reverse(start, shift, length);
        reverse(start, 0, length);
    }
    void reverse(std::size_t start, std::size_t from, std::size_t to)
    {
        const std::size_t n = lines_.size();
        while (from + 1 < to) {
            --to;
            std::swap(lines_[(start + from) % n], lines_[(start + to) % n]);
            ++from;
        }
    }

    std::vector<TerminalLine> lines_;
    std::size_t count_ = 0;
    std::size_t base_ = 0;
};

} // namespace Tarnwick::Shell::Terminal
