// AttemptCounter: the stored count of failed password attempts. It lives in
// the user's registry store apart from the settings, as the integer value
// "LoggingFlags" of the key "Software\Microsoft\Windows\Windows Error
// Reporting", so that resetting the settings does not reset it. The value
// holds (attempts - 1) x K; a value that is no multiple of K shows that it was
// tampered with.
#pragma once

#include <cstdint>
#include <string>

namespace qbx {

class TAttemptCounterStore {
public:
  static constexpr int32_t K = 7919;
  // A value that is no multiple of K, stored to keep the tamper mark.
  static constexpr int32_t TamperMark = 1;

  // FileName: the store's file (TSettingsPlaces::RegistryKeyFile of the key).
  explicit TAttemptCounterStore(std::string FileName) : FFileName(std::move(FileName)) {}

  // The counter as the start reads it back: a stored value above 0 that is a
  // multiple of K gives value / K; any other value above 0 gives Attempts
  // and sets Tampered. A missing or unreadable store gives 0.
  void Read(int32_t Attempts, int32_t& Counter, bool& Tampered) const;
  // Writes Value as it is; false when the store could not be written.
  bool Store(int32_t Value) const;

  const std::string& GetFileName() const { return FFileName; }

private:
  std::string FFileName;
};

}  // namespace qbx
