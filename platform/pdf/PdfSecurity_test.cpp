// Tests of the AES-256 security handler: the dictionary opens with the user
// and the owner password and with no other, values come back deciphered,
// and a dictionary whose permissions were altered is refused.
#include <gtest/gtest.h>

#include "platform/pdf/PdfSecurity.h"

namespace plat::pdf {
namespace {

TEST(PdfSecurityTest, OpensWithEitherPasswordOnly) {
  const TPdfSecurity s = TPdfSecurity::Create("reader", "owner", pdfPrint | pdfCopy);
  const TPdfObject dict = s.Dictionary();
  EXPECT_EQ(dict.Get("R")->AsInt(), 6);
  EXPECT_EQ(dict.Get("V")->AsInt(), 5);
  EXPECT_EQ(dict.Get("U")->Text.size(), 48u);
  EXPECT_EQ(dict.Get("O")->Text.size(), 48u);
  bool owner = false;
  auto asUser = TPdfSecurity::Open(dict, "reader", owner);
  ASSERT_TRUE(asUser);
  EXPECT_FALSE(owner);
  auto asOwner = TPdfSecurity::Open(dict, "owner", owner);
  ASSERT_TRUE(asOwner);
  EXPECT_TRUE(owner);
  EXPECT_FALSE(TPdfSecurity::Open(dict, "Reader", owner));
  EXPECT_FALSE(TPdfSecurity::Open(dict, "", owner));
  // Both passwords reach the same file key.
  const std::string stored = s.Encrypt("Hello, notes");
  EXPECT_EQ(asUser->Decrypt(stored), "Hello, notes");
  EXPECT_EQ(asOwner->Decrypt(stored), "Hello, notes");
}

TEST(PdfSecurityTest, PermissionsKeepTheReservedBits) {
  struct TCase {
    uint32_t Permissions;
    int32_t P;
  };
  const TCase cases[] = {
      {0, static_cast<int32_t>(0xFFFFF0C0u)},
      {kPdfAllPermissions, -4},
      {pdfPrint | pdfPrintHigh, static_cast<int32_t>(0xFFFFF0C0u | 4u | 2048u)},
  };
  for (const TCase& c : cases) EXPECT_EQ(TPdfSecurity::Create("", "o", c.Permissions).P(), c.P);
}

TEST(PdfSecurityTest, EmptyUserPasswordOpensWithoutOne) {
  const TPdfSecurity s = TPdfSecurity::Create("", "owner", 0);
  bool owner = true;
  ASSERT_TRUE(TPdfSecurity::Open(s.Dictionary(), "", owner));
  EXPECT_FALSE(owner);
}

TEST(PdfSecurityTest, ValuesAreEncipheredWithAFreshIvAndPadded) {
  const TPdfSecurity s = TPdfSecurity::Create("u", "o", 0);
  const std::string a = s.Encrypt(""), b = s.Encrypt("");
  EXPECT_EQ(a.size(), 32u);
  EXPECT_NE(a, b);
  EXPECT_EQ(s.Decrypt(a), "");
  const std::string sixteen(16, 'x');
  EXPECT_EQ(s.Encrypt(sixteen).size(), 48u);
  EXPECT_EQ(s.Decrypt(s.Encrypt(sixteen)), sixteen);
  EXPECT_THROW(s.Decrypt(std::string(20, 'a')), TPdfError);
  // The value is the IV and then the blocks: changing the IV's last byte
  // changes the padding byte of "abc" from 13 to 13 ^ 0x55, which no padding
  // can be. (Changing the last cipher byte instead garbles the block, and a
  // garbled block ends in valid padding about once in 250 times.)
  std::string bad = s.Encrypt("abc");
  bad[15] = static_cast<char>(bad[15] ^ 0x55);
  EXPECT_THROW(s.Decrypt(bad), TPdfError);
}

TEST(PdfSecurityTest, AlteredPermissionsAreRefused) {
  TPdfObject dict = TPdfSecurity::Create("u", "o", pdfPrint).Dictionary();
  dict.Set("P", TPdfObject::MakeInt(-4));
  bool owner = false;
  EXPECT_THROW(TPdfSecurity::Open(dict, "u", owner), TPdfError);
  TPdfObject cut = TPdfSecurity::Create("u", "o", pdfPrint).Dictionary();
  cut.Get("UE")->Text.resize(8);
  EXPECT_THROW(TPdfSecurity::Open(cut, "u", owner), TPdfError);
}

TEST(PdfSecurityTest, LongPasswordsCountTheirFirst127Bytes) {
  const std::string longer(200, 'p');
  const TPdfSecurity s = TPdfSecurity::Create(longer, "o", 0);
  bool owner = false;
  EXPECT_TRUE(TPdfSecurity::Open(s.Dictionary(), longer.substr(0, 127), owner));
  EXPECT_FALSE(TPdfSecurity::Open(s.Dictionary(), longer.substr(0, 126), owner));
}

}  // namespace
}  // namespace plat::pdf
