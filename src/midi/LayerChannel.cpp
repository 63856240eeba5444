/*
 * Turns a text reply into a 32-bit number: leading blanks, one optional sign, then digits up to
 * the first other character, so "12 ms" gives 12 and a reply without digits gives 0.
 */
#include "midi/LayerChannel.h"

#include <algorithm>
#include <climits>

int32_t replyAsNumber(const std::string& reply)
{
    std::size_t i = 0;
    while (i < reply.size() && reply[i] == ' ')
        ++i;
    bool negative = false;
    if (i < reply.size() && (reply[i] == '+' || reply[i] == '-')) {
        negative = reply[i] == '-';
        ++i;
    }
    // Digits beyond the 32-bit range saturate rather than wrap.
    int64_t value = 0;
    for (; i < reply.size() && reply[i] >= '0' && reply[i] <= '9'; ++i) {
        // Capped one above INT32_MAX, so that "-2147483648" still comes out exact.
        value = value * 10 + (reply[i] - '0');
        if (value > int64_t(INT32_MAX) + 1)
            value = int64_t(INT32_MAX) + 1;
    }
    if (negative)
        value = -value;
    return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}
