// Tests of the engine error the dataset raises from a cursor's error code.
#include "engine/dataset/KDRLocalEngineErrors.h"

#include <gtest/gtest.h>

namespace kdr {
namespace {

// Feeds RaiseCursorError a table of codes and checks the caught exception's code, its full message
// and its bare text. Only code -8 takes its text from the caller here; the other rows have fixed
// text, or none for -14 and 5.
TEST(EngineError, TheMessageIsTheCodeAndItsText) {
  struct TCase {
    int32_t Code;
    const char* Given;
    const char* Message;
  };
  const TCase cases[] = {
      {-12, "ignored", "Keldrane Engine Error # -12 Record is locked"},
      {-13, "", "Keldrane Engine Error # -13 Table is locked"},
      {-4, "", "Keldrane Engine Error # -4 Error updating record - record was modified by other process"},
      {-7, "", "Keldrane Engine Error # -7 Error deleting record - record was deleted by other process"},
      {-11, "", "Keldrane Engine Error # -11 Cannot cancel operation in temporary mode"},
      {-8, "Field Name must have a value", "Keldrane Engine Error # -8 Field Name must have a value"},
      {-14, "ignored", "Keldrane Engine Error # -14 "},
      {5, "ignored", "Keldrane Engine Error # 5 "},
  };
  for (const TCase& c : cases) {
    try {
      RaiseCursorError(c.Code, c.Given);
      ADD_FAILURE() << c.Code << " raised nothing";
    } catch (const EKDREngineError& e) {
      EXPECT_EQ(e.FErrorCode, c.Code);
      EXPECT_STREQ(e.what(), c.Message);
      // The search starts at 24, where the code begins after "Keldrane Engine Error # ". For -12
      // it finds the space at 27 and the text starts at 28; for -14 that is the message's end,
      // giving an empty text.
      EXPECT_EQ(e.FErrorMessage, std::string(c.Message).substr(std::string(c.Message).find(' ', 24) + 1));
    }
  }
}

TEST(EngineError, CodeZeroRaisesNothing) { EXPECT_NO_THROW(RaiseCursorError(0, "anything")); }

}  // namespace
}  // namespace kdr
