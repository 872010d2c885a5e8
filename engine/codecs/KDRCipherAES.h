// Rijndael with 128-bit blocks (AES, FIPS-197): key expansion and the
// one-block cipher and inverse cipher on a key-schedule area.
//
// Key-schedule area (480 bytes):
//   offset   0, 240 bytes: encryption round keys 0..Rounds, 16 bytes each, in
//                          the byte order of FIPS-197
//   offset 240, 240 bytes: decryption round keys in the order they are used:
//                          encryption key Rounds, then keys Rounds-1..1 with
//                          InvMixColumns applied, then encryption key 0
//
// Keys of 16 and 24 bytes expand exactly as FIPS-197; a key of more than 24
// bytes uses this library's own expansion step for eight key words (see
// ExpandEncryptionKey), so its results are not those of AES-256.
#pragma once

#include <cstdint>

namespace kdr::rijndael {

inline constexpr int32_t kBlockSize = 16;
inline constexpr int32_t kMaxKeySize = 32;
inline constexpr int32_t kUserSize = 480;
inline constexpr int32_t kDecryptionKeyOffset = 240;

// Number of rounds for a key of Size bytes: 10 up to 16, 12 up to 24, else 14.
int32_t RoundsForKeySize(int32_t Size);

// The S-box applied to each byte of a word.
uint32_t SubWord(uint32_t W);

// Fills the encryption round keys from Size key bytes (0..32), which are first
// extended with zero bytes to 4 * (Rounds - 6) bytes.
void ExpandEncryptionKey(const uint8_t* Key, int32_t Size, int32_t Rounds, uint8_t* User);

// Fills the decryption round keys from the encryption round keys in User.
void MakeDecryptionKey(uint8_t* User, int32_t Rounds);

// One 16-byte block in place, through the processor's round instructions
// where it has them, else through the tables; both give the same bytes.
void EncryptBlock(const uint8_t* User, int32_t Rounds, uint8_t* Block);
void DecryptBlock(const uint8_t* User, int32_t Rounds, uint8_t* Block);

// Count blocks one after the other, each deciphered on its own, in place.
void DecryptBlocks(const uint8_t* User, int32_t Rounds, uint8_t* Blocks, int32_t Count);

// The chain of CTS deciphering over Count blocks of ciphertext C at Source,
// in one pass: P = D(C) xor F, then F := C xor F, block after block, P to
// Dest. Source and Dest are the same buffer or do not overlap; Feedback (16
// bytes) is F before the first block and after the last.
void DecryptChained(const uint8_t* User, int32_t Rounds, const uint8_t* Source, uint8_t* Dest, int32_t Count,
                    uint8_t* Feedback);

// The chain of CTS enciphering over Count blocks of plaintext P at Source:
// C = E(P xor F), then F := C xor F, block after block, C to Dest. Source
// and Dest are the same buffer or do not overlap; Feedback (16 bytes) is F
// before the first block and after the last.
void EncryptChained(const uint8_t* User, int32_t Rounds, const uint8_t* Source, uint8_t* Dest, int32_t Count,
                    uint8_t* Feedback);

// The two ways separately. Without the instructions (HasRoundInstructions
// false) the instruction forms run the tables.
bool HasRoundInstructions();
void EncryptBlockWithTables(const uint8_t* User, int32_t Rounds, uint8_t* Block);
void DecryptBlockWithTables(const uint8_t* User, int32_t Rounds, uint8_t* Block);
void EncryptBlockWithInstructions(const uint8_t* User, int32_t Rounds, uint8_t* Block);
void DecryptBlockWithInstructions(const uint8_t* User, int32_t Rounds, uint8_t* Block);
void DecryptBlocksWithInstructions(const uint8_t* User, int32_t Rounds, uint8_t* Blocks, int32_t Count);
void EncryptChainedWithTables(const uint8_t* User, int32_t Rounds, const uint8_t* Source, uint8_t* Dest,
                              int32_t Count, uint8_t* Feedback);
void EncryptChainedWithInstructions(const uint8_t* User, int32_t Rounds, const uint8_t* Source, uint8_t* Dest,
                                    int32_t Count, uint8_t* Feedback);
void DecryptChainedWithTables(const uint8_t* User, int32_t Rounds, const uint8_t* Source, uint8_t* Dest,
                              int32_t Count, uint8_t* Feedback);
void DecryptChainedWithInstructions(const uint8_t* User, int32_t Rounds, const uint8_t* Source, uint8_t* Dest,
                                    int32_t Count, uint8_t* Feedback);
// The round instructions on two blocks at once (256-bit registers), where the
// processor has them (HasWideRoundInstructions); the chained form then takes
// sixteen blocks at a time this way and the rest as above.
bool HasWideRoundInstructions();
void DecryptChainedWithWideInstructions(const uint8_t* User, int32_t Rounds, const uint8_t* Source, uint8_t* Dest,
                                        int32_t Count, uint8_t* Feedback);
// The round instructions on four blocks at once (512-bit registers), where
// the processor has them and AVX-512 (HasWide512RoundInstructions): sixteen
// blocks a step with the round keys held in registers, and the blocks after
// the last whole step together in one step under masks.
bool HasWide512RoundInstructions();
void DecryptChainedWithWide512Instructions(const uint8_t* User, int32_t Rounds, const uint8_t* Source, uint8_t* Dest,
                                           int32_t Count, uint8_t* Feedback);

}  // namespace kdr::rijndael
