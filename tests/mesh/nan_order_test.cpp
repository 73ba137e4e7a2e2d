// NaN-safe ordering: NaN after every number, numbers as with <.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "mesh/nan_order.h"

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

TEST(NanOrder, PairsOrderNaNLast)
{
    struct Case {
        float a, b;
        bool less;
    };
    // Two NaNs, like -0 and 0, are equivalent: neither comes first. Sorting needs this, because an
    // element must never be less than itself.
    const Case cases[] = {
        {1.0f, 2.0f, true},   {2.0f, 1.0f, false}, {1.0f, 1.0f, false},
        {-0.0f, 0.0f, false}, {kInf, kNaN, true},  {kNaN, kInf, false},
        {-kInf, kNaN, true},  {kNaN, kNaN, false}, {kNaN, -1.0f, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.a << " < " << c.b);
        EXPECT_EQ(nan_last_less(c.a, c.b), c.less);
        EXPECT_EQ(NanLastLess()(double(c.a), double(c.b)), c.less);
    }
}

// Selections and heaps stay well defined with NaNs mixed in.
TEST(NanOrder, SelectionAndHeapPutNaNAtTheEnd)
{
    std::vector<float> v = {5, kNaN, 1, 4, kNaN, 2, 3, kNaN, 0};
    std::vector<float> sel = v;
    // The six numbers are 0 to 5, so with the NaNs behind them position 3 must hold 3.
    std::nth_element(sel.begin(), sel.begin() + 3, sel.end(), NanLastLess());
    EXPECT_EQ(sel[3], 3.0f);
    // With plain <, a NaN would seem equivalent to every number, which breaks the ordering
    // std::sort requires and makes the call undefined.
    std::sort(v.begin(), v.end(), NanLastLess());
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(v[i], float(i));
    for (int i = 6; i < 9; i++)
        EXPECT_TRUE(std::isnan(v[i]));

    std::vector<float> heap = {2, kNaN, 7, 1};
    // The heap keeps its largest element in front, and here that is NaN. Popping moves it to the
    // back, and after pop_back the largest number, 7, leads.
    std::make_heap(heap.begin(), heap.end(), NanLastLess());
    EXPECT_TRUE(std::isnan(heap.front()));
    std::pop_heap(heap.begin(), heap.end(), NanLastLess());
    heap.pop_back();
    EXPECT_EQ(heap.front(), 7.0f);
}

} // namespace
