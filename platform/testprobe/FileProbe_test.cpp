// A second process for the file tests: it reads one command a line from its
// standard input, runs it through the platform file layer and answers one
// line, "ok", "ok <number>" or "fail <error code>":
//   open <path> <r|w|rw> <none|r|w|rw> <new|always|existing>   -> ok <handle>
//   lock <handle> <offset> <count>      unlock <handle> <offset> <count>
//   close <handle>
//   rawopen <path>   a plain descriptor of the file, outside the file layer
//   rawclose         closes the plain descriptors
// End of input ends the process.
#include <fcntl.h>
#include <unistd.h>

#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Files.h"

int main() {
  std::vector<std::unique_ptr<plat::File>> handles;
  std::vector<int> raw;
  std::string line;
  auto answer = [](bool ok, long long value = -1) {
    if (ok) {
      std::cout << "ok";
      if (value >= 0) std::cout << ' ' << value;
    } else {
      std::cout << "fail " << plat::GetLastOSError();
    }
    std::cout << std::endl;
  };
  auto handle = [&](size_t index) -> plat::File* { return index < handles.size() ? handles[index].get() : nullptr; };
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string command;
    in >> command;
    if (command == "open") {
      std::string path, access, share, creation;
      in >> path >> access >> share >> creation;
      auto a = access == "r" ? plat::FileAccess::Read : access == "w" ? plat::FileAccess::Write : plat::FileAccess::ReadWrite;
      auto s = share == "none" ? plat::FileShare::None
               : share == "r"  ? plat::FileShare::Read
               : share == "w"  ? plat::FileShare::Write
                               : plat::FileShare::ReadWrite;
      auto c = creation == "new"      ? plat::FileCreation::CreateNew
               : creation == "always" ? plat::FileCreation::CreateAlways
                                      : plat::FileCreation::OpenExisting;
      auto file = std::make_unique<plat::File>();
      bool ok = file->Open(path, a, s, c);
      if (ok) handles.push_back(std::move(file));
      answer(ok, ok ? static_cast<long long>(handles.size() - 1) : -1);
    } else if (command == "lock" || command == "unlock") {
      size_t index = 0;
      long long offset = 0, count = 0;
      in >> index >> offset >> count;
      plat::File* file = handle(index);
      if (!file) {
        plat::SetLastOSError(plat::ErrorInvalidHandle);
        answer(false);
      } else {
        answer(command == "lock" ? file->LockRange(offset, count) : file->UnlockRange(offset, count));
      }
    } else if (command == "close") {
      size_t index = 0;
      in >> index;
      plat::File* file = handle(index);
      answer(file && file->Close());
    } else if (command == "rawopen") {
      std::string path;
      in >> path;
      int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd >= 0) raw.push_back(fd);
      plat::SetLastOSError(errno);
      answer(fd >= 0);
    } else if (command == "rawclose") {
      for (int fd : raw) close(fd);
      raw.clear();
      answer(true);
    } else {
      plat::SetLastOSError(EINVAL);
      answer(false);
    }
  }
  return 0;
}
