// Tests of the table core.
#include "engine/tables/KDRBaseTable.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "engine/foundation/KDRExcept.h"

namespace kdr {
namespace {

// The native code and message of the engine error a call raises; 0 and ""
// when it raises none.
template <class F>
std::pair<int32_t, std::string> EngineErrorOf(F&& Call) {
  try {
    Call();
  } catch (const EKDRException& e) {
    return {e.NativeError, e.what()};
  }
  return {0, ""};
}

template <class F>
int32_t NativeErrorOf(F&& Call) {
  return EngineErrorOf(Call).first;
}

TEST(KDRBaseTable, BuffersEqualComparesLengthBytes) {
  const uint8_t a[] = {1, 2, 3, 4};
  const uint8_t b[] = {1, 2, 3, 5};
  EXPECT_TRUE(BuffersEqual(a, b, 3));
  EXPECT_FALSE(BuffersEqual(a, b, 4));
  EXPECT_TRUE(BuffersEqual(a, b, 0));
  EXPECT_TRUE(BuffersEqual(a, b, -5));
}

TEST(KDRBaseTable, BuffersEqualRefusesNilBuffers) {
  const uint8_t a[] = {1};
  EXPECT_EQ(NativeErrorOf([&] { BuffersEqual(nullptr, a, 1); }), 10122);
  EXPECT_EQ(NativeErrorOf([&] { BuffersEqual(a, nullptr, 1); }), 10123);
  // Even with nothing to compare.
  EXPECT_EQ(NativeErrorOf([&] { BuffersEqual(nullptr, nullptr, 0); }), 10122);
  EXPECT_EQ(EngineErrorOf([&] { BuffersEqual(a, nullptr, 0); }).second, "Nil pointer occured - Native error: 10123");
}

}  // namespace
}  // namespace kdr
