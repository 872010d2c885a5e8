// Conversion of the database header, crypto header and lock-byte area from and
// to their stored bytes (layout in KDRDiskFileHeader.h).
#include "engine/storage/KDRDiskFileHeader.h"

#include <cstring>

#include "engine/storage/KDRPage.h"

namespace kdr {

// Takes each field from its fixed stored offset because the stored layout has no padding, so the
// struct cannot be copied whole. Nothing is validated here: a wrong signature or page size comes
// back as read.
TKDRDBHeader TKDRDBHeader::Load(const uint8_t* Buffer) {
  TKDRDBHeader h;
  std::memcpy(h.Signature, Buffer, 16);
  h.HeaderSize = le::LoadI16(Buffer + 16);
  // The double starts at offset 18, not a multiple of 8, so its bits travel through an integer and
  // memcpy, with no numeric conversion.
  uint64_t versionBits = le::Load64(Buffer + 18);
  std::memcpy(&h.Version, &versionBits, 8);
  h.PageSize = le::Load16(Buffer + 26);
  h.PageCountInExtent = le::Load16(Buffer + 28);
  h.TotalPageCount = le::LoadI32(Buffer + 30);
  h.LastUsedPageNo = le::LoadI32(Buffer + 34);
  h.State = le::LoadI32(Buffer + 38);
  h.WriteChangesState = Buffer[42];
  h.Encrypted = Buffer[43];
  std::memcpy(h.Reserved, Buffer + 44, 32);
  return h;
}

// Fills all 76 bytes (44 + 32 reserved), so the buffer needs no clearing first.
void TKDRDBHeader::Store(uint8_t* Buffer) const {
  std::memcpy(Buffer, Signature, 16);
  le::StoreI16(Buffer + 16, HeaderSize);
  uint64_t versionBits;
  std::memcpy(&versionBits, &Version, 8);
  le::Store64(Buffer + 18, versionBits);
  le::Store16(Buffer + 26, PageSize);
  le::Store16(Buffer + 28, PageCountInExtent);
  le::StoreI32(Buffer + 30, TotalPageCount);
  le::StoreI32(Buffer + 34, LastUsedPageNo);
  le::StoreI32(Buffer + 38, State);
  Buffer[42] = WriteChangesState;
  Buffer[43] = Encrypted;
  std::memcpy(Buffer + 44, Reserved, 32);
}

// Offsets count from the crypto header's own start. The control block stays as stored; deciphering
// it and comparing the checksum are left to the caller.
TKDRCryptoHeader TKDRCryptoHeader::Load(const uint8_t* Buffer) {
  TKDRCryptoHeader h;
  h.CryptoHeaderSize = le::LoadI16(Buffer);
  h.CryptoAlgorithm = Buffer[2];
  h.CryptoMode = Buffer[3];
  std::memcpy(h.ControlBlock, Buffer + 4, KDRControlBlockSize);
  h.ControlBlockCRC = le::Load32(Buffer + 260);
  std::memcpy(h.Reserverd, Buffer + 264, 16);
  return h;
}

void TKDRCryptoHeader::Store(uint8_t* Buffer) const {
  le::StoreI16(Buffer, CryptoHeaderSize);
  Buffer[2] = CryptoAlgorithm;
  Buffer[3] = CryptoMode;
  // The block ends at 4 + 256 = 260, where the checksum begins; another KDRControlBlockSize would
  // break the literal offsets that follow.
  std::memcpy(Buffer + 4, ControlBlock, KDRControlBlockSize);
  le::Store32(Buffer + 260, ControlBlockCRC);
  std::memcpy(Buffer + 264, Reserverd, 16);
}

TKDRLockedBytes TKDRLockedBytes::Load(const uint8_t* Buffer) {
  TKDRLockedBytes h;
  h.LockedByteSize = le::LoadI16(Buffer);
  h.FSMByte = Buffer[2];
  h.TablesByte = Buffer[3];
  h.DBHeaderByte = Buffer[4];
  std::memcpy(h.Reserved, Buffer + 5, 15);
  return h;
}

// Offsets 2, 3 and 4 must agree with KDRFSMByteOffset, KDRTablesByteOffset and
// KDRDBHeaderByteOffset.
void TKDRLockedBytes::Store(uint8_t* Buffer) const {
  le::StoreI16(Buffer, LockedByteSize);
  Buffer[2] = FSMByte;
  Buffer[3] = TablesByte;
  Buffer[4] = DBHeaderByte;
  std::memcpy(Buffer + 5, Reserved, 15);
}

}  // namespace kdr
