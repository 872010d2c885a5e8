// Throughput of each block cipher on 4 KB pages in the default chaining mode
// (cmCTS): enciphering and deciphering with a key already set up, and the
// page store's whole sequence per page (new object, key from the password
// through the algorithm's hash, one buffer, object freed); the checksum of
// an enciphered page's plain data; what the page store does to a 4 KB page
// read from the file: its data (the page after the 40-byte header)
// deciphered by the kept cipher and checked against its checksum; and what
// it does to read one record of a page it has checked before, with and
// without the chaining values it keeps of such a page.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/codecs/KDRCipherBlocks.h"
#include "engine/codecs/KDRCompression.h"
#include "engine/storage/KDRPage.h"

namespace {

using namespace kdr;

constexpr int32_t kPageSize = 4096;
const char* const kPassword = "correct horse battery staple";

std::vector<uint8_t> Page() {
  std::vector<uint8_t> page(kPageSize);
  for (int32_t i = 0; i < kPageSize; ++i) page[i] = uint8_t(i * 31 + 7);
  return page;
}

// EncodeBuffer (or DecodeBuffer) over one page; Done returns the chaining
// value to the vector so that every page starts alike, as in the page store.
void CodePage(benchmark::State& state, TCipherClass cls, THashClass hash, bool encode) {
  auto cipher = cls->Create(kPassword);
  cipher->SetHashClass(hash);
  cipher->InitKey(kPassword, cipher->GetVector());
  std::vector<uint8_t> page = Page();
  for (auto _ : state) {
    if (encode)
      cipher->EncodeBuffer(page.data(), page.data(), kPageSize);
    else
      cipher->DecodeBuffer(page.data(), page.data(), kPageSize);
    cipher->Done();
    benchmark::DoNotOptimize(page.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kPageSize);
}

// The page store's sequence for one page: the key schedule is built anew.
void PageStoreSequence(benchmark::State& state, TCipherClass cls, THashClass hash) {
  std::vector<uint8_t> page = Page();
  for (auto _ : state) {
    auto cipher = cls->Create(kPassword);
    cipher->SetHashClass(hash);
    cipher->InitKey(kPassword, cipher->GetVector());
    cipher->EncodeBuffer(page.data(), page.data(), kPageSize);
    benchmark::DoNotOptimize(page.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kPageSize);
}

#define KDR_CIPHER_BENCH(Name, Cipher, Hash)                                                     \
  BENCHMARK_CAPTURE(CodePage, Name##_Encode, Cipher::Class(), Hash::Class(), true);              \
  BENCHMARK_CAPTURE(CodePage, Name##_Decode, Cipher::Class(), Hash::Class(), false);             \
  BENCHMARK_CAPTURE(PageStoreSequence, Name, Cipher::Class(), Hash::Class());

KDR_CIPHER_BENCH(Rijndael_128, TCipher_Rijndael, THash_RipeMD128)
KDR_CIPHER_BENCH(Rijndael_256, TCipher_Rijndael, THash_RipeMD256)
KDR_CIPHER_BENCH(DES_Single, TCipher_1DES, THash_RipeMD128)
KDR_CIPHER_BENCH(DES_Triple, TCipher_3TDES, THash_RipeMD128)
KDR_CIPHER_BENCH(DES_EDE3, TCipher_3DES, THash_RipeMD256)
KDR_CIPHER_BENCH(Blowfish, TCipher_Blowfish, THash_RipeMD256)
KDR_CIPHER_BENCH(Twofish_128, TCipher_Twofish, THash_RipeMD128)
KDR_CIPHER_BENCH(Twofish_256, TCipher_Twofish, THash_RipeMD256)
KDR_CIPHER_BENCH(Square, TCipher_Square, THash_RipeMD128)

}  // namespace

namespace {
// The checksum the page store computes over the plain data of every
// enciphered page it reads or writes.
void PageCrc32(benchmark::State& state) {
  std::vector<uint8_t> page = Page();
  for (auto _ : state) benchmark::DoNotOptimize(kdr::UpdateCrc32(0, page.data() + 40, kPageSize - 40));
  state.SetBytesProcessed(int64_t(state.iterations()) * (kPageSize - 40));
}
BENCHMARK(PageCrc32);
}  // namespace

namespace {
void PageRead(benchmark::State& state, kdr::TKDRCryptoAlgorithm algorithm) {
  constexpr int32_t kHeader = 40;
  kdr::TKDRPageCiphers ciphers;
  ciphers.SetPassword(kPassword);
  std::vector<uint8_t> stored = Page(), page(kPageSize);
  ciphers.Encrypt(algorithm, stored.data() + kHeader, kPageSize - kHeader);
  for (auto _ : state) {
    std::memcpy(page.data(), stored.data(), kPageSize);
    ciphers.Decrypt(algorithm, page.data() + kHeader, kPageSize - kHeader);
    benchmark::DoNotOptimize(kdr::UpdateCrc32(0, page.data() + kHeader, kPageSize - kHeader));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kPageSize);
}
BENCHMARK_CAPTURE(PageRead, Rijndael_128, kdr::TKDRCryptoAlgorithm::craRijndael_128);
BENCHMARK_CAPTURE(PageRead, Rijndael_256, kdr::TKDRCryptoAlgorithm::craRijndael_256);

// A read of a record of a page checked before: the stored page copied up to
// the end of the record's slot, and the presence bitmap (8 bytes after the
// header) and a 70-byte slot in the middle of the page deciphered alone.
void PageReadParts(benchmark::State& state, kdr::TKDRCryptoAlgorithm algorithm) {
  constexpr int32_t kHeader = 40, kSlot = 2000, kSlotSize = 70;
  kdr::TKDRPageCiphers ciphers;
  ciphers.SetPassword(kPassword);
  std::vector<uint8_t> stored = Page(), image(kPageSize), page(kPageSize);
  ciphers.Encrypt(algorithm, stored.data() + kHeader, kPageSize - kHeader);
  constexpr int32_t end = (kSlot + kSlotSize - kHeader + 31) / 32 * 32 + kHeader;
  for (auto _ : state) {
    std::memcpy(image.data(), stored.data(), end);
    std::memcpy(page.data(), image.data(), kHeader);
    ciphers.DecryptRange(algorithm, image.data() + kHeader, page.data() + kHeader, kPageSize - kHeader, 0, 8);
    ciphers.DecryptRange(algorithm, image.data() + kHeader, page.data() + kHeader, kPageSize - kHeader,
                         kSlot - kHeader, kSlotSize);
    benchmark::DoNotOptimize(page.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kPageSize);
}
BENCHMARK_CAPTURE(PageReadParts, Rijndael_128, kdr::TKDRCryptoAlgorithm::craRijndael_128);
BENCHMARK_CAPTURE(PageReadParts, Rijndael_256, kdr::TKDRCryptoAlgorithm::craRijndael_256);

// The same read of a page whose chaining values every 512 bytes of its data
// were kept when it was checked: the header copied, the bitmap and the slot
// deciphered straight from the stored page, the slot from the value in front
// of it, so that only the stored bytes from there on are read.
void PageReadPartsFromMarks(benchmark::State& state, kdr::TKDRCryptoAlgorithm algorithm) {
  constexpr int32_t kHeader = 40, kSlot = 2000, kSlotSize = 70, kSpacing = 512, kMarks = 7;
  kdr::TKDRPageCiphers ciphers;
  ciphers.SetPassword(kPassword);
  std::vector<uint8_t> stored = Page(), page(kPageSize);
  ciphers.Encrypt(algorithm, stored.data() + kHeader, kPageSize - kHeader);
  const int32_t block = ciphers.BlockSize(algorithm);
  std::vector<uint8_t> marks(static_cast<size_t>(kMarks * block));
  ciphers.ChainValues(algorithm, stored.data() + kHeader, kPageSize - kHeader, kSpacing, kMarks, marks.data());
  constexpr int32_t mark = (kSlot - kHeader) / kSpacing;
  for (auto _ : state) {
    std::memcpy(page.data(), stored.data(), kHeader);
    ciphers.DecryptRange(algorithm, stored.data() + kHeader, page.data() + kHeader, kPageSize - kHeader, 0, 8);
    ciphers.DecryptRange(algorithm, stored.data() + kHeader, page.data() + kHeader, kPageSize - kHeader,
                         kSlot - kHeader, kSlotSize, mark * kSpacing, marks.data() + (mark - 1) * block);
    benchmark::DoNotOptimize(page.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kPageSize);
}
BENCHMARK_CAPTURE(PageReadPartsFromMarks, Rijndael_128, kdr::TKDRCryptoAlgorithm::craRijndael_128);
BENCHMARK_CAPTURE(PageReadPartsFromMarks, Rijndael_256, kdr::TKDRCryptoAlgorithm::craRijndael_256);
}  // namespace
