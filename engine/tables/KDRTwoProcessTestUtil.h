// Helpers of the tests that run in two processes: a child process whose
// failures become its exit status, waiting for it, and a pair of pipes on
// which the two processes wait for each other.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <exception>
#include <functional>

namespace kdr::twoprocess {

// Starts Body in a child process, whose failures become its exit status.
inline pid_t StartChild(const std::function<void()>& Body) {
  const pid_t pid = fork();
  if (pid == 0) {
    int status = 0;
    try {
      Body();
      status = ::testing::Test::HasFailure() ? 1 : 0;
    } catch (const std::exception& e) {
      fprintf(stderr, "child failed: %s\n", e.what());
      status = 2;
    }
    _exit(status);
  }
  return pid;
}

// The exit status of a child; 100 when it did not exit.
inline int WaitForChild(pid_t Pid) {
  int status = -1;
  waitpid(Pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

// Runs Body in a child process; the child's failures come back as its exit status.
inline int RunInChild(const std::function<void()>& Body) { return WaitForChild(StartChild(Body)); }

// Waits for the other process of a two-process test, which must end well;
// after a failure here it is killed first, as it may be waiting for this one.
inline void FinishPartner(pid_t Pid) {
  if (::testing::Test::HasFailure()) kill(Pid, SIGKILL);
  EXPECT_EQ(WaitForChild(Pid), 0);
}

// A pipe each way, for two processes to wait for each other.
class TBarrier {
public:
  TBarrier() {
    if (pipe(FToChild) != 0 || pipe(FToParent) != 0) ADD_FAILURE() << "no pipe";
  }
  ~TBarrier() {
    for (int fd : {FToChild[0], FToChild[1], FToParent[0], FToParent[1]})
      if (fd >= 0) close(fd);
  }
  // Each side keeps only its own ends, so that the death of the other side
  // ends a wait with end of file instead of blocking for ever.
  void TakeSide(bool InChild) {
    int& unusedWrite = InChild ? FToChild[1] : FToParent[1];
    int& unusedRead = InChild ? FToParent[0] : FToChild[0];
    close(unusedWrite);
    close(unusedRead);
    unusedWrite = unusedRead = -1;
  }
  void Meet(bool InChild) {
    char b = 1;
    EXPECT_EQ(write(InChild ? FToParent[1] : FToChild[1], &b, 1), 1);
    EXPECT_EQ(read(InChild ? FToChild[0] : FToParent[0], &b, 1), 1);
  }

private:
  int FToChild[2] = {-1, -1};
  int FToParent[2] = {-1, -1};
};

}  // namespace kdr::twoprocess
