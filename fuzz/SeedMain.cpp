// qbx_fuzz_seeds: writes the seed corpus of every fuzz target with the engine
// itself.
//   qbx_fuzz_seeds CORPUS_DIR [NAME...]          all targets, or those named
//   qbx_fuzz_seeds --all CORPUS_DIR NAME...      all targets, which must be
//                                                exactly those named
// Each target's seeds go to CORPUS_DIR/<name>/ as "seed-..." files; earlier
// "seed-" files there are removed first, every other file (inputs kept from
// campaigns) stays. A name without a registered target fails. The build runs
// the --all form with the list of target files, so that a target whose
// registration does not match its file name is caught.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "FuzzTarget.h"

namespace qbxfuzz {

namespace {

std::map<std::string, TSeedMaker>& Registry() {
  static std::map<std::string, TSeedMaker> registry;
  return registry;
}

class TFolderSink : public TSeedSink {
public:
  explicit TFolderSink(std::filesystem::path Folder) : FFolder(std::move(Folder)) {}

  void Add(std::string_view Name, const Bytes& Content) override {
    const std::string file = "seed-" + std::string(Name);
    if (!FNames.insert(file).second) {
      std::fprintf(stderr, "seed %s written twice in %s\n", file.c_str(), FFolder.c_str());
      std::exit(1);
    }
    std::ofstream out(FFolder / file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(Content.data()), static_cast<std::streamsize>(Content.size()));
    if (!out) {
      std::fprintf(stderr, "cannot write %s\n", (FFolder / file).c_str());
      std::exit(1);
    }
    FBytes += Content.size();
  }

  size_t Count() const { return FNames.size(); }
  size_t TotalBytes() const { return FBytes; }

private:
  std::filesystem::path FFolder;
  std::set<std::string> FNames;
  size_t FBytes = 0;
};

}  // namespace

TSeedRegistration::TSeedRegistration(const char* Name, TSeedMaker Maker) { Registry()[Name] = Maker; }

}  // namespace qbxfuzz

int main(int argc, char** argv) {
  using namespace qbxfuzz;
  namespace fs = std::filesystem;
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s [--all] CORPUS_DIR [NAME...]\n", argv[0]);
    return 2;
  }
  int first = 1;
  const bool all = std::string(argv[1]) == "--all";
  if (all) ++first;
  if (first >= argc) {
    std::fprintf(stderr, "usage: %s [--all] CORPUS_DIR [NAME...]\n", argv[0]);
    return 2;
  }
  const fs::path root = argv[first];
  std::set<std::string> wanted;
  for (int i = first + 1; i < argc; ++i) wanted.insert(argv[i]);
  bool ok = true;
  for (const std::string& name : wanted)
    if (!Registry().count(name)) {
      std::fprintf(stderr, "no seeds registered for target %s\n", name.c_str());
      ok = false;
    }
  if (all)
    for (const auto& [name, maker] : Registry())
      if (!wanted.count(name)) {
        std::fprintf(stderr, "seeds registered as %s, but there is no target of that name\n", name.c_str());
        ok = false;
      }
  if (!ok) return 1;
  for (const auto& [name, maker] : Registry()) {
    if (!all && !wanted.empty() && !wanted.count(name)) continue;
    const fs::path folder = root / name;
    fs::create_directories(folder);
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.is_regular_file() && entry.path().filename().string().rfind("seed-", 0) == 0) fs::remove(entry.path());
    TFolderSink sink(folder);
    try {
      maker(sink);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "seeds of %s failed: %s\n", name.c_str(), e.what());
      return 1;
    }
    if (sink.Count() == 0) {
      std::fprintf(stderr, "target %s made no seeds\n", name.c_str());
      return 1;
    }
    std::printf("%-16s %3zu seeds, %7zu bytes\n", name.c_str(), sink.Count(), sink.TotalBytes());
  }
  return 0;
}
