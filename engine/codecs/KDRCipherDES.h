// DES (FIPS 46-3): key schedules and the one-block transform, table-driven.
//
// A schedule is 128 bytes: 16 round keys of 8 bytes, in the order the rounds
// use them. Each round key is two machine-order words holding the eight 6-bit
// groups of the 48-bit round key, placed where the round function meets them:
//   word 0: groups 1, 7, 5, 3 in bits 0-5, 8-13, 16-21, 24-29
//   word 1: groups 2, 8, 6, 4 in bits 0-5, 8-13, 16-21, 24-29
// The decryption schedule is the encryption schedule with its rounds reversed.
#pragma once

#include <cstdint>

namespace kdr::des {

inline constexpr int32_t kBlockSize = 8;
inline constexpr int32_t kKeySize = 8;
inline constexpr int32_t kScheduleSize = 128;

// Builds the encryption and the decryption schedule of an 8-byte key (the
// parity bits are ignored).
void MakeSchedules(const uint8_t* Key, uint8_t* EncryptSchedule, uint8_t* DecryptSchedule);

// Runs the 16 DES rounds over the 8 bytes at Block in place with a schedule:
// enciphers with an encryption schedule, deciphers with a decryption schedule.
void CryptBlock(const uint8_t* Schedule, uint8_t* Block);

}  // namespace kdr::des
