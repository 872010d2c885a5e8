// Power loss during a note save: the base is open in a session, a note is
// edited and saved through the program's own save paths (Ctrl+S, leaving
// the note for another), and every write, sync and size change of the base
// file is recorded. A power loss keeps what was synced and any part of what
// was written after the last sync, in any order; for every stretch between
// two syncs, files made of the synced content and chosen subsets of the
// stretch's writes must need repair or hold the base whole, with the note
// saved entirely or not at all.
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <QTextCursor>
#include <QTreeWidget>

#include "app/editing/NoteEditor.h"
#include "app/notebase/NoteBaseSession.h"
#include "app/notebase/NoteBaseTables.h"
#include "app/notebase/NoteBaseTestUtil.h"
#include "app/notebase/NoteTreeWidget.h"
#include "app/shell/ShellTestUtil.h"
#include "engine/dataset/KDRMainDatabaseTestUtil.h"
#include "engine/foundation/KDRTestUtil.h"
#include "engine/storage/KDRDiskPageManagerTestUtil.h"
#include "engine/storage/KDRPowerLossTestUtil.h"
#include "engine/storage/KDRVectoredWriteTestUtil.h"

namespace {

using kdr::testutil::TFileEvent;

// The file whose events are recorded (by its path, as the engine's handles
// are its own), and where to.
std::string gRecordPath;
std::vector<TFileEvent>* gRecord = nullptr;

bool Recorded(int fd) {
  if (fd < 0 || !gRecord) return false;
  char link[PATH_MAX];
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = readlink(proc.c_str(), link, sizeof link);
  return n > 0 && std::string(link, static_cast<size_t>(n)) == gRecordPath;
}

template <class Fn>
Fn Real(const char* Name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, Name));
}

}  // namespace

// Every write of this test program passes here; the recorded file's are
// recorded with what was written. Offset is -1 for a write at the
// descriptor's position.
static ssize_t ObservedWrite(int fd, const void* buf, size_t count, off_t Offset) {
  static const auto realWrite = Real<ssize_t (*)(int, const void*, size_t)>("write");
  static const auto realPwrite = Real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
  const bool recorded = Recorded(fd);
  const off_t offset = !recorded ? 0 : Offset >= 0 ? Offset : lseek(fd, 0, SEEK_CUR);
  const ssize_t written = Offset < 0 ? realWrite(fd, buf, count) : realPwrite(fd, buf, count, Offset);
  if (recorded && written > 0) {
    const auto* bytes = static_cast<const uint8_t*>(buf);
    gRecord->push_back({TFileEvent::Write, offset, std::vector<uint8_t>(bytes, bytes + written)});
  }
  return written;
}

extern "C" ssize_t write(int fd, const void* buf, size_t count) { return ObservedWrite(fd, buf, count, -1); }

extern "C" ssize_t pwrite(int fd, const void* buf, size_t count, off_t offset) {
  if (offset < 0) {
    errno = EINVAL;
    return -1;
  }
  return ObservedWrite(fd, buf, count, offset);
}

// A vectored write is seen as its pieces written one after the other.
extern "C" ssize_t pwritev(int fd, const struct iovec* iov, int iovcnt, off_t offset) {
  return kdr::testutil::WritePiecesInTurn(iov, iovcnt, offset, [fd](const void* buf, size_t count, off_t at) {
    return ObservedWrite(fd, buf, count, at);
  });
}

extern "C" int fsync(int fd) {
  static const auto real = Real<int (*)(int)>("fsync");
  const int result = real(fd);
  if (result == 0 && Recorded(fd)) gRecord->push_back({TFileEvent::Sync, 0, {}});
  return result;
}

extern "C" int fdatasync(int fd) {
  static const auto real = Real<int (*)(int)>("fdatasync");
  const int result = real(fd);
  if (result == 0 && Recorded(fd)) gRecord->push_back({TFileEvent::Sync, 0, {}});
  return result;
}

extern "C" int ftruncate(int fd, off_t length) {
  static const auto real = Real<int (*)(int, off_t)>("ftruncate");
  const int result = real(fd, length);
  if (result == 0 && Recorded(fd)) gRecord->push_back({TFileEvent::Resize, static_cast<int64_t>(length), {}});
  return result;
}

namespace qbx {
namespace {

using kdr::testutil::Subsets;
using kdr::testutil::Survivor;

// What a base holds of the notes and the state that a save writes. The
// notes and the state are saved by commits of their own: each must be as
// it was or as it was saved, whole.
struct TSaved {
  struct TNotes {
    std::vector<std::vector<uint8_t>> Bodies;  // every note's "Data", by position
    int32_t CP = 0, SP = 0;                    // of note 1
    bool operator==(const TNotes&) const = default;
  } Notes;
  struct TState {
    int32_t RecNo = 0, Splitter = 0;  // "config"
    bool operator==(const TState&) const = default;
  } State;
};

TSaved ReadSaved(kdr::TKDRTable& Data, kdr::TKDRTable& Config) {
  TSaved s;
  for (Data.First(); !Data.GetEOF(); Data.Next()) s.Notes.Bodies.push_back(ReadNoteBody(Data));
  Data.First();
  s.Notes.CP = Data.FieldByName("CP")->GetAsInteger();
  s.Notes.SP = Data.FieldByName("SP")->GetAsInteger();
  const TBaseState state = ReadBaseState(Config);
  s.State.RecNo = state.RecNo;
  s.State.Splitter = state.Splitter;
  return s;
}

enum class TInspection { RepairNeeded, Whole, Torn };

struct NoteSaveCrashTest : kdr::maintest::TEngineFixture {
  void SetUp() override {
    kdr::maintest::TEngineFixture::SetUp();
    test::CreateTwoNoteBase(FileName);
  }

  std::unique_ptr<TNoteBaseSession> Session() {
    TNoteBaseSessionHooks h;
    h.TreeWidth = [] { return 222; };
    return std::make_unique<TNoteBaseSession>(Tree, Editor, h);
  }

  // What the base file Name holds, read as the program reads it.
  TSaved Read(const std::string& Name) {
    test::TComponents c("Check", Name);
    const TBaseOpening opening = OpenBaseTables(c.Base(), true);
    if (!opening.Opened) throw std::runtime_error("not opened: " + opening.Error);
    return ReadSaved(*c.Base().Data, *c.Base().Config);
  }

  // A file left by a power loss: marked for repair, or whole and holding
  // what was stored before the save or after it.
  TInspection Inspect(const std::string& Name, const TSaved& Before, const TSaved& After) {
    {
      kdr::TKDRDiskPageManager m;
      if (kdr::pagetest::OpenDB(m, Name).RepairNeeded) return TInspection::RepairNeeded;
      m.CloseDatabase();
    }
    try {
      const TSaved s = Read(Name);
      const bool notes = s.Notes == Before.Notes || s.Notes == After.Notes;
      const bool state = s.State == Before.State || s.State == After.State;
      return notes && state ? TInspection::Whole : TInspection::Torn;
    } catch (const std::exception&) {
      return TInspection::Torn;
    }
  }

  // Edits note 1, records the file's events while Save runs, and tries the
  // files a power loss could leave after each sync.
  void CheckSave(const std::function<void(TNoteBaseSession&)>& Save) {
    const TSaved before = Read(FileName);
    std::vector<uint8_t> synced;
    std::vector<TFileEvent> events;
    {
      auto s = Session();
      ASSERT_TRUE(s->OpenBase(FileName, false, false));
      Tree.setCurrentItem(ItemAtListIndex(Tree, 1));
      ASSERT_EQ(Editor.toPlainText(), "first note");
      QTextCursor c = Editor.textCursor();
      c.movePosition(QTextCursor::End);
      c.insertText(", edited before the power went");
      Editor.setTextCursor(c);
      // What the opening wrote is on the disk; from here the file counts as synced.
      s->FlushBuffers();
      synced = kdr::testutil::ReadFileBytes(FileName);
      gRecordPath = std::filesystem::canonical(FileName).string();
      gRecord = &events;
      Save(*s);
      gRecord = nullptr;
      s->CloseBase();
    }
    const TSaved after = Read(FileName);
    ASSERT_NE(after.Notes.Bodies, before.Notes.Bodies) << "the save stored the edit";
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().Kind, TFileEvent::Sync) << "the save ends on the disk";

    const std::string lost = Dir / "lost.vqx";
    std::vector<const TFileEvent*> pending;
    int stretches = 0, files = 0, repairs = 0;
    auto tryStretch = [&] {
      if (pending.empty()) return;
      SCOPED_TRACE("writes after sync " + std::to_string(stretches));
      for (const std::vector<bool>& kept : Subsets(pending.size(), 91 + stretches, 20)) {
        kdr::testutil::WriteFileBytes(lost, Survivor(synced, pending, kept));
        const TInspection found = Inspect(lost, before, after);
        ++files;
        if (found == TInspection::RepairNeeded) ++repairs;
        ASSERT_NE(found, TInspection::Torn) << "clean but torn";
      }
    };
    for (const TFileEvent& e : events) {
      if (e.Kind != TFileEvent::Sync) {
        pending.push_back(&e);
        continue;
      }
      tryStretch();
      synced = Survivor(synced, pending, std::vector<bool>(pending.size(), true));
      pending.clear();
      ++stretches;
    }
    tryStretch();
    EXPECT_GT(repairs, 0);
    EXPECT_LT(repairs, files);
  }

  std::string FileName = Dir / "notes.vqx";
  int App = (test::App(), 0);  // before the widgets
  QTreeWidget Tree;
  TNoteEditor Editor;
};

TEST_F(NoteSaveCrashTest, CtrlSLeavesTheBaseWholeOrMarkedForRepair) {
  CheckSave([](TNoteBaseSession& S) { ASSERT_TRUE(S.SaveCommand()); });
}

TEST_F(NoteSaveCrashTest, LeavingAnEditedNoteLeavesTheBaseWholeOrMarkedForRepair) {
  CheckSave([this](TNoteBaseSession&) {
    Tree.setCurrentItem(ItemAtListIndex(Tree, 2));
    ASSERT_EQ(Editor.toPlainText(), "second note");
  });
}

}  // namespace
}  // namespace qbx
