#include "shell/terminal/ScreenRows.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

using namespace Tarnwick::Shell::Terminal;

namespace {

// Each line is told apart by its width.
std::vector<int> widths(const ScreenRows &rows)
{
    std::vector<int> out;
    for (int r = 0; r < rows.size(); ++r)
        out.push_back(rows[r].columnCount());
    return out;
}

} // namespace

TEST(ScreenRowsTest, RotatingAnyRegionMatchesRotatingAList)
{
    for (int n = 1; n <= 7; ++n) {
        for (int start = 0; start < n; ++start) {
            for (int top = 0; top < n; ++top) {
                for (int bottom = top; bottom < n; ++bottom) {
                    for (int count = 0; count <= bottom - top + 1; ++count) {
                        for (bool up : {true, false}) {
                            ScreenRows rows(n, 1);
                            std::vector<int> expected;
                            for (int r = 0; r < n; ++r) {
                                rows[r].resize(r + 1);
                                expected.push_back(r + 1);
                            }
                            // Start from a ring whose base is not 0.
                            rows.rotateUp(0, n - 1, start);
                            std::rotate(expected.begin(), expected.begin() + start, expected.end());
                            if (up) {
                                rows.rotateUp(top, bottom, count);
                                std::rotate(expected.begin() + top, expected.begin() + top + count,
                                    expected.begin() + bottom + 1);
                            } else {
                                rows.rotateDown(top, bottom, count);
                                std::rotate(expected.begin() + top, expected.begin() + bottom + 1 - count,
                                    expected.begin() + bottom + 1);
                            }
                            ASSERT_EQ(widths(rows), expected) << n << " rows from " << start << ", " << top << ".."
                                                              << bottom << (up ? " up " : " down ") << count;
                        }
                    }
                }
            }
        }
    }
}
