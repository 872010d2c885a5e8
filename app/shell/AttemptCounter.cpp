// AttemptCounter: reading and writing the stored failed-attempt count.
#include "app/shell/AttemptCounter.h"

#include <sys/stat.h>

#include <filesystem>

#include "app/shell/FastIniFile.h"

namespace qbx {
namespace {
// Keeps the failed-attempt count as one integer in an ini file: Store writes the number it is
// given, already multiplied, and Read divides it by K again or reports a mismatch.
const char* const kSection = "Main";
const char* const kValue = "LoggingFlags";
}  // namespace

void TAttemptCounterStore::Read(int32_t Attempts, int32_t& Counter, bool& Tampered) const {
  Counter = 0;
  Tampered = false;
  int32_t value = 0;
  try {
    TFastIniFile ini(FFileName, TIniEncoding::UTF8);
    value = ini.ReadInteger(kSection, kValue, 0);
  } catch (const plat::Exception&) {
    return;
  }
  // With K 7919 and Attempts 5, 23757 gives 3, while 23758 gives 5 and sets Tampered.
  if (value <= 0) return;
  if (value % K == 0) {
    Counter = value / K;
  } else {
    Counter = Attempts;
    Tampered = true;
  }
}

bool TAttemptCounterStore::Store(int32_t Value) const {
  try {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(FFileName).parent_path(), ec);
    TFastIniFile ini(FFileName, TIniEncoding::UTF8);
    ini.WriteInteger(kSection, kValue, Value);
    // Writes the file out, which must precede chmod, as that needs an existing file.
    ini.UpdateFile();
    ::chmod(FFileName.c_str(), 0600);
    return true;
  } catch (const plat::Exception&) {
    return false;
  }
}

}  // namespace qbx
