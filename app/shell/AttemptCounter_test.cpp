// Tests of the stored failed-attempt count: where it lies, its reading back
// at start (multiples of K, tampered values), and owner-only storing.
#include "app/shell/AttemptCounter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "app/shell/Settings.h"
#include "app/shell/ShellTestUtil.h"

namespace qbx {
namespace {

namespace fs = std::filesystem;

TEST(AttemptCounter, ReadBackAtStart) {
  test::TTestDir dir;
  TSettingsPlaces places;
  places.ConfigFolder = dir.Path();
  TAttemptCounterStore store(places.RegistryKeyFile("Software\\Microsoft\\Windows\\Windows Error Reporting"));
  EXPECT_EQ(store.GetFileName(), dir.Path() + "/Microsoft/Windows/Windows Error Reporting.ini");
  struct Case {
    std::string stored;  // the value's text; "-": no file
    int32_t counter;
    bool tampered;
  };
  const int32_t k = TAttemptCounterStore::K;
  const Case cases[] = {
      {"-", 0, false},
      {"0", 0, false},
      {std::to_string(3 * k), 3, false},
      {std::to_string(3 * k + 1), 5, true},
      {"1", 5, true},
      {std::to_string(-k), 0, false},
      {"junk", 0, false},
  };
  for (const Case& c : cases) {
    fs::remove(store.GetFileName());
    if (c.stored != "-") {
      fs::create_directories(fs::path(store.GetFileName()).parent_path());
      std::ofstream(store.GetFileName(), std::ios::binary) << "[Main]\r\nLoggingFlags=" << c.stored << "\r\n";
    }
    int32_t counter = -1;
    bool tampered = !c.tampered;
    store.Read(5, counter, tampered);
    EXPECT_EQ(counter, c.counter) << c.stored;
    EXPECT_EQ(tampered, c.tampered) << c.stored;
  }
}

TEST(AttemptCounter, StoredOwnerOnlyAndReadAgain) {
  test::TTestDir dir;
  TAttemptCounterStore store(dir.Path() + "/a/b/c.ini");
  ASSERT_TRUE(store.Store(2 * TAttemptCounterStore::K));
  struct stat st {};
  ASSERT_EQ(::stat(store.GetFileName().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  int32_t counter = 0;
  bool tampered = true;
  store.Read(3, counter, tampered);
  EXPECT_EQ(counter, 2);
  EXPECT_FALSE(tampered);
  // A folder where the file would go: refused, not thrown.
  TAttemptCounterStore blocked(dir.Path());
  EXPECT_FALSE(blocked.Store(0));
}

}  // namespace
}  // namespace qbx
