/*
 * Checks the module's query entry point, which reads a unit count and the effect record's capacity
 * and writes its reply into a query record. Sentinel values and fill bytes show which fields a
 * query writes, and a second test shows that a query leaves an active run usable.
 */
#include <gtest/gtest.h>

#include "tests/win/support/effect_host.h"

namespace {

const int32_t kUntouched = 0x5A5A5A5A;

struct QueryCase {
    int32_t query;
    uint16_t units;
    int32_t capacity;
    int32_t result;
    int32_t answer;
    bool valuesCleared;
};

// Query 1 answers 1 when units * 50 fits the capacity: 2 * 50 = 100 fits 100 but not 99, and 0
// does not fit -1, so the comparison is signed. A fit also clears both values. Unknown queries
// return 0 and leave the answer alone.
const QueryCase kQueryCases[] = {
    {0, 0, 0, 1, 1, false},
    {1, 2, 100, 1, 1, true},
    {1, 2, 99, 1, 0, false},
    {1, 0, 0, 1, 1, true},
    {1, 0, -1, 1, 0, false},
    {1, 0xFFFF, 0x7FFFFFFF, 1, 1, true},  // units widened: 65535 x 50 fits
    {2, 0, 0, 1, 2, false},
    {3, 0, 0, 0, kUntouched, false},
    {-1, 0, 0, 0, kUntouched, false},
};

} // namespace

TEST(Query, AnswersKnownQueriesAndLeavesUnknownOnesAlone)
{
    EffectHost host;
    for (const QueryCase& c : kQueryCases) {
        SCOPED_TRACE(testing::Message() << "query " << c.query << " units " << c.units << " capacity " << c.capacity);
        // A fresh record for each case keeps one case's writes from passing as the next one's.
        QueryRecord answer;
        answer.put32(query_record::kAnswer, kUntouched);
        answer.put<uint16_t>(query_record::kUnits, c.units);
        answer.put32(query_record::kValue1, kUntouched);
        answer.put32(query_record::kValue2, kUntouched);
        host.record.put32(effect_record::kCapacity, c.capacity);

        EXPECT_EQ(c.result, host.query(c.query, host.record.data(), answer.data()));
        EXPECT_EQ(c.answer, answer.get32(query_record::kAnswer));
        int32_t values = c.valuesCleared ? 0 : kUntouched;
        EXPECT_EQ(values, answer.get32(query_record::kValue1));
        EXPECT_EQ(values, answer.get32(query_record::kValue2));
        // Units is 16 bits wide, so a 32-bit write to it would change these bytes.
        for (size_t i = query_record::kUnits + sizeof(uint16_t); i < query_record::kValue1; ++i)
            EXPECT_EQ(QueryRecord::kFill, answer.bytes[i]) << "padding after units written, byte " << i;
    }
}

TEST(Query, TouchesNoEffectState)
{
    EffectHost host;
    host.makeFrames(4, 1, color_model::kGrey);
    ASSERT_EQ(1, host.begin("0 20 10 10 10"));
    void* data = host.record.getPtr(effect_record::kPrivateData);
    QueryRecord answer;
    answer.put<uint16_t>(query_record::kUnits, 1);
    // 1 * 50 fits exactly, so this query takes the path that also clears the values.
    host.record.put32(effect_record::kCapacity, 50);
    EXPECT_EQ(1, host.query(1, host.record.data(), answer.data()));
    EXPECT_EQ(data, host.record.getPtr(effect_record::kPrivateData));
    EXPECT_EQ(1, host.apply());
}
