// The stored structures in front of the pages of a database file: the database
// header, the crypto header and the lock-byte area, with their conversion from
// and to the stored bytes.
//
// Container (H = offset of the database header, 0 in every file the engine
// creates; found by its signature on opening):
//   H + 0    76   TKDRDBHeader
//   H + 76   280  TKDRCryptoHeader      (H + HeaderSize)
//   H + 356  20   TKDRLockedBytes       (crypto header + CryptoHeaderSize)
//   H + 376  4    last object ID, int32 (lock-byte area + LockedByteSize)
//   H + 380       pages 0 .. TotalPageCount - 1, PageSize bytes each
//
// TKDRDBHeader, 76 bytes:
//   0   16  Signature          "VORN_SOFTWARE_DB", no terminator
//   16  2   HeaderSize         int16, 76
//   18  8   Version            IEEE double, 7.9 at creation
//   26  2   PageSize           uint16
//   28  2   PageCountInExtent  uint16
//   30  4   TotalPageCount     int32, pages in the file
//   34  4   LastUsedPageNo     int32, highest page in use, -1 for none
//   38  4   State              int32, +1 per commit
//   42  1   WriteChangesState  2 clean, 1 while a commit writes pages
//   43  1   Encrypted          0xFF with a password, else 0
//   44  32  Reserved           zero
//
// TKDRCryptoHeader, 280 bytes:
//   0   2   CryptoHeaderSize   int16, 280
//   2   1   CryptoAlgorithm    TKDRCryptoAlgorithm of an encrypted database, else 0
//   3   1   CryptoMode         0
//   4   256 ControlBlock       encrypted: 256 random bytes 0..254, stored enciphered; else zero
//   260 4   ControlBlockCRC    uint32, CRC-32 from 0 of the plain control block; else 0
//   264 16  Reserverd          zero
//
// TKDRLockedBytes, 20 bytes (the positions of the last three bytes are lock
// positions; their values are never read):
//   0   2   LockedByteSize     int16, 20
//   2   1   FSMByte
//   3   1   TablesByte
//   4   1   DBHeaderByte
//   5   15  Reserved
#pragma once

#include <cstdint>

namespace kdr {

inline constexpr int32_t KDRDBHeaderSize = 76;
inline constexpr int32_t KDRCryptoHeaderSize = 280;
inline constexpr int32_t KDRLockedBytesSize = 20;
inline constexpr int32_t KDRControlBlockSize = 256;
inline constexpr double KDRDatabaseVersion = 7.9;
// Files of a version below this one are reported as needing repair.
inline constexpr double KDRMinimumCleanVersion = 2.99;
inline constexpr uint8_t KDRWriteChangesClean = 2;
inline constexpr uint8_t KDRWriteChangesWriting = 1;

struct TKDRDBHeader {
  char Signature[16] = {};
  int16_t HeaderSize = 0;
  double Version = 0;
  uint16_t PageSize = 0;
  uint16_t PageCountInExtent = 0;
  int32_t TotalPageCount = 0;
  int32_t LastUsedPageNo = 0;
  int32_t State = 0;
  uint8_t WriteChangesState = 0;
  uint8_t Encrypted = 0;
  uint8_t Reserved[32] = {};

  static TKDRDBHeader Load(const uint8_t* Buffer);  // KDRDBHeaderSize bytes
  void Store(uint8_t* Buffer) const;
};

struct TKDRCryptoHeader {
  int16_t CryptoHeaderSize = 0;
  uint8_t CryptoAlgorithm = 0;
  uint8_t CryptoMode = 0;
  uint8_t ControlBlock[KDRControlBlockSize] = {};
  uint32_t ControlBlockCRC = 0;
  uint8_t Reserverd[16] = {};

  static TKDRCryptoHeader Load(const uint8_t* Buffer);  // KDRCryptoHeaderSize bytes
  void Store(uint8_t* Buffer) const;
};

struct TKDRLockedBytes {
  int16_t LockedByteSize = 0;
  uint8_t FSMByte = 0;
  uint8_t TablesByte = 0;
  uint8_t DBHeaderByte = 0;
  uint8_t Reserved[15] = {};

  static TKDRLockedBytes Load(const uint8_t* Buffer);  // KDRLockedBytesSize bytes
  void Store(uint8_t* Buffer) const;
};

// Offsets of the lock bytes inside the lock-byte area.
inline constexpr int32_t KDRFSMByteOffset = 2;
inline constexpr int32_t KDRTablesByteOffset = 3;
inline constexpr int32_t KDRDBHeaderByteOffset = 4;

}  // namespace kdr
