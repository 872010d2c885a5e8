// Helpers of the internal-file, catalog and lock tests: internal-file chains
// written by hand into a database file (also damaged ones), and a second
// process made by fork() that talks to the test over pipes. The scratch
// folder and raised-code capture are the shared test helpers'.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRTestUtil.h"
#include "engine/storage/KDRDiskFilePageManager.h"
#include "engine/storage/KDRDiskInternalFiles.h"

namespace kdr::testutil {

inline const TKDRPassword NoPassword{};

// Opens an existing database shared, in multi-user mode unless told otherwise.
inline void OpenShared(TKDRDiskPageManager& PageManager, const std::string& FileName, bool MultiUser = true) {
  bool readOnly = false, repairNeeded = false, multiUser = MultiUser;
  PageManager.OpenDatabase(FileName, NoPassword, readOnly, repairNeeded, false, multiUser);
}

// Writes a page header in place: page type and next page, the rest initial.
inline void WritePageHeader(TKDRDiskPageManager& PageManager, int32_t PageNo, uint16_t PageType, int32_t NextPageNo) {
  TKDRDiskPageHeader header;
  header.PageType = PageType;
  header.NextPageNo = NextPageNo;
  uint8_t buffer[KDRDiskPageHeaderSize];
  header.Store(buffer);
  PageManager.WritePageRegion(buffer, PageNo, 0, KDRDiskPageHeaderSize);
}

// Grows the file to hold page LastPageNo.
inline void EnsurePages(TKDRDiskPageManager& PageManager, int32_t LastPageNo) {
  const int32_t missing = LastPageNo + 1 - PageManager.GetDBHeader().TotalPageCount;
  if (missing > 0) {
    PageManager.ExtendFile(missing);
    PageManager.WriteDBHeader();
  }
}

// A direct internal file of Size bytes on the given pages, linked in order,
// written straight into the file; the data area is zeroed.
inline void WriteDirectChain(TKDRDiskPageManager& PageManager, const std::vector<int32_t>& Pages, uint16_t PageType,
                             int32_t Size) {
  int32_t last = 0;
  for (int32_t p : Pages) last = p > last ? p : last;
  EnsurePages(PageManager, last);
  std::vector<uint8_t> zero(PageManager.GetPageDataSize(), 0);
  for (size_t i = 0; i < Pages.size(); ++i) {
    WritePageHeader(PageManager, Pages[i], PageType, i + 1 < Pages.size() ? Pages[i + 1] : -1);
    PageManager.WritePageRegion(zero.data(), Pages[i], KDRDiskPageHeaderSize,
                                static_cast<uint16_t>(zero.size()));
  }
  uint8_t header[KDRInternalFileHeaderSize] = {KDRInternalFileHeaderTag};
  le::StoreI32(header + 1, Size);
  PageManager.WritePageRegion(header, Pages[0], KDRDiskPageHeaderSize, KDRInternalFileHeaderSize);
}

// A new database file (4096-byte pages unless told otherwise), closed again.
inline void CreateEmptyDatabase(const std::string& FileName, uint16_t PageSize = 4096,
                                const std::function<void(TKDRDiskPageManager&)>& Fill = {}) {
  TKDRDiskPageManager pm;
  pm.CreateAndOpenDatabase(FileName, NoPassword, PageSize, 8);
  if (Fill) Fill(pm);
  pm.CloseDatabase();
}

// A second process: Body runs in a child made by fork() and talks to the test
// through Channel; its result is the child's exit code (an engine error exits
// with 100). The child never returns into the test framework.
class TChildProcess {
public:
  class Channel {
  public:
    Channel(int ReadFd, int WriteFd) : FRead(ReadFd), FWrite(WriteFd) {}
    void Send(const std::string& Line) {
      std::string text = Line + "\n";
      size_t done = 0;
      while (done < text.size()) {
        ssize_t n = write(FWrite, text.data() + done, text.size() - done);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
      }
    }
    // The next line; empty after TimeoutMS without one or at the end.
    std::string Receive(int TimeoutMS = 20000) {
      std::string line;
      for (;;) {
        pollfd fd{FRead, POLLIN, 0};
        if (poll(&fd, 1, TimeoutMS) <= 0) return line;
        char c;
        if (read(FRead, &c, 1) != 1) return line;
        if (c == '\n') return line;
        line.push_back(c);
      }
    }

  private:
    int FRead;
    int FWrite;
  };

  explicit TChildProcess(const std::function<int(Channel&)>& Body) {
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) return;
    FPid = fork();
    if (FPid == 0) {
      close(toChild[1]);
      close(fromChild[0]);
      Channel channel(toChild[0], fromChild[1]);
      int code = 0;
      try {
        code = Body(channel);
      } catch (const EKDRException& e) {
        channel.Send(std::string("error ") + std::to_string(e.NativeError));
        code = 100;
      } catch (...) {
        code = 101;
      }
      _exit(code);
    }
    close(toChild[0]);
    close(fromChild[1]);
    FChannel = std::make_unique<Channel>(fromChild[0], toChild[1]);
    FReadFd = fromChild[0];
    FWriteFd = toChild[1];
  }
  ~TChildProcess() {
    if (FPid > 0 && !FWaited) {
      kill(FPid, SIGKILL);
      waitpid(FPid, nullptr, 0);
    }
    if (FReadFd >= 0) close(FReadFd);
    if (FWriteFd >= 0) close(FWriteFd);
  }
  TChildProcess(const TChildProcess&) = delete;
  TChildProcess& operator=(const TChildProcess&) = delete;

  bool Started() const { return FPid > 0 && FChannel; }
  void Send(const std::string& Line) { FChannel->Send(Line); }
  std::string Receive(int TimeoutMS = 20000) { return FChannel->Receive(TimeoutMS); }
  // The child's exit code; -1 when it did not exit normally.
  int Wait() {
    int status = 0;
    waitpid(FPid, &status, 0);
    FWaited = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void Kill() {
    kill(FPid, SIGKILL);
    waitpid(FPid, nullptr, 0);
    FWaited = true;
  }

private:
  pid_t FPid = -1;
  bool FWaited = false;
  std::unique_ptr<Channel> FChannel;
  int FReadFd = -1;
  int FWriteFd = -1;
};

}  // namespace kdr::testutil
