// kdr_sql: a command-line driver of the engine's SQL layer for tests and
// diagnostics (not part of the product).
//
//   kdr_sql --lex FILE   tokenizes the UTF-8 text of FILE and prints the
//                        lexer's dump with token details
//   kdr_sql DATABASE SCRIPT [--param N=V ...]
//                        runs each blank-line-separated block of SCRIPT as
//                        one text over the database file DATABASE and prints
//                        "ok N" (rows affected), "error CODE message", or
//                        the result's rows (fields tab-separated, NULL for a
//                        null field; tab, CR, LF and backslash written \t,
//                        \r, \n, \\) followed by "rows N"
//   kdr_sql --sample-base DATABASE
//                        makes the database file with the sample tables t
//                        and u of the query tests
//
// Exit codes: 0 done (also when a block failed: its error is printed), 1
// the engine refused the text or the database, 2 wrong arguments or an
// unreadable file.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dataset/KDRLocalEngineSessionList.h"
#include "engine/dataset/KDRLocalEngineStart.h"
#include "engine/dataset/KDRMainDatabase.h"
#include "engine/dataset/KDRMainSession.h"
#include "engine/dataset/KDRTable.h"
#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRSessionServices.h"
#include "engine/query/KDRLexer.h"
#include "engine/query/KDRSQLProcessor.h"
#include "engine/query/KDRSQLSampleTables.h"
#include "platform/SysUtils.h"
#include "platform/WideText.h"

namespace {

int Usage() {
  std::cerr << "usage: kdr_sql --lex FILE\n"
               "       kdr_sql DATABASE SCRIPT [--param N=V ...]\n"
               "       kdr_sql --sample-base DATABASE\n";
  return 2;
}

bool ReadWholeFile(const char* Name, std::string& Content) {
  std::ifstream in(Name, std::ios::binary);
  if (!in) return false;
  Content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// The query component as the SQL commands see it: the driver's database
// component in the default session.
class TDriverQuery : public kdr::TKDRBaseDataSet {
public:
  kdr::TKDRCursor* GetHandle() const override { return nullptr; }
  std::string GetDatabaseName() const override { return "kdr_sql"; }
  std::string GetSessionName() const override { return dynamic_cast<kdr::TKDRSession&>(*kdr::KDRDefaultSession).GetSessionName(); }
  bool GetInMemory() const override { return false; }
};

void StartEngine() {
  kdr::KDRRegisterSessionComponents();
  kdr::KDRStartEngine();
  kdr::KDRRegisterLocalEngineServices();
}

std::unique_ptr<kdr::TKDRDatabase> OpenDatabase(const std::string& FileName, bool Create) {
  auto database = std::make_unique<kdr::TKDRDatabase>();
  database->SetDatabaseName("kdr_sql");
  database->SetDatabaseFileName(FileName);
  database->SetSilentMode(true);
  if (Create) database->CreateDatabase();
  database->Open();
  return database;
}

std::string Escaped(const std::string& Text) {
  std::string out;
  for (char c : Text) switch (c) {
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\\': out += "\\\\"; break;
      default: out += c;
    }
  return out;
}

// The message without the code the engine appends to it.
std::string MessageOf(const kdr::EKDRException& E) {
  std::string message = E.what();
  const std::string suffix = " - Native error: ";
  const size_t at = message.rfind(suffix);
  if (at != std::string::npos) message.erase(at);
  return message;
}

// The blocks of Script: runs of lines up to a line that holds nothing but blanks.
std::vector<std::string> Blocks(const std::string& Script) {
  std::vector<std::string> blocks;
  std::string block;
  size_t pos = 0;
  while (pos <= Script.size()) {
    size_t end = Script.find('\n', pos);
    if (end == std::string::npos) end = Script.size();
    const std::string line = Script.substr(pos, end - pos);
    if (line.find_first_not_of(" \t\r") == std::string::npos) {
      if (!block.empty()) blocks.push_back(std::move(block));
      block.clear();
    } else {
      block += line;
      block += '\n';
    }
    pos = end + 1;
  }
  if (!block.empty()) blocks.push_back(std::move(block));
  return blocks;
}

void PrintRows(kdr::TKDRDataSet& Result) {
  int64_t count = 0;
  for (Result.First(); !Result.GetEOF(); Result.Next()) {
    std::string row;
    for (int32_t i = 0; i < Result.GetFieldCount(); ++i) {
      const plat::TField* field = Result.GetFields().GetField(i);
      if (i > 0) row += '\t';
      row += field->IsNull() ? "NULL" : Escaped(field->GetAsString());
    }
    std::cout << row << "\n";
    ++count;
  }
  std::cout << "rows " << count << "\n";
}

int RunScript(const char* DatabaseFile, const char* ScriptFile, const std::vector<std::string>& Params) {
  std::string script;
  if (!ReadWholeFile(ScriptFile, script)) {
    std::cerr << "kdr_sql: cannot read " << ScriptFile << "\n";
    return 2;
  }
  StartEngine();
  std::unique_ptr<kdr::TKDRDatabase> database = OpenDatabase(DatabaseFile, false);
  TDriverQuery query;
  kdr::TKDRSQLProcessor processor(&query);
  for (const std::string& param : Params) {
    const size_t eq = param.find('=');
    kdr::TKDRSQLParam* p = processor.GetSQLParams().AddCreated();
    p->Name = param.substr(0, eq);
    p->SetAsWideString(plat::Utf8ToWide(eq == std::string::npos ? std::string() : param.substr(eq + 1)));
  }
  for (const std::string& block : Blocks(script)) {
    try {
      processor.PrepareStatement(plat::Utf8ToWide(block));
      processor.OpenQuery();
      kdr::TKDRSQLCommand* command = processor.GetCommand();
      auto* result = command ? dynamic_cast<kdr::TKDRDataSet*>(command->GetResultDataset()) : nullptr;
      if (result)
        PrintRows(*result);
      else
        std::cout << "ok " << processor.FRowsAffected << "\n";
    } catch (const kdr::EKDRException& e) {
      std::cout << "error " << e.NativeError << " " << MessageOf(e) << "\n";
    } catch (const plat::Exception& e) {
      std::cout << "error 0 " << e.what() << "\n";
    }
  }
  return std::fflush(stdout) == 0 ? 0 : 2;
}

int MakeSampleBase(const char* DatabaseFile) {
  StartEngine();
  std::unique_ptr<kdr::TKDRDatabase> database = OpenDatabase(DatabaseFile, true);
  kdr::querytest::MakeQueryTables("kdr_sql");
  return 0;
}

int Lex(const char* FileName) {
  std::string text;
  if (!ReadWholeFile(FileName, text)) {
    std::cerr << "kdr_sql: cannot read " << FileName << "\n";
    return 2;
  }
  constexpr std::string_view bom = "\xEF\xBB\xBF";
  if (std::string_view(text).substr(0, bom.size()) == bom) text.erase(0, bom.size());
  kdr::TKDRLexer lexer(plat::Utf8ToWide(text));
  const std::string dump = lexer.Test(false, true);
  std::fwrite(dump.data(), 1, dump.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string_view first = argv[1];
  std::vector<std::string> params;
  if (first != "--lex" && first != "--sample-base") {
    for (int i = 3; i < argc; ++i) {
      if (std::string_view(argv[i]) != "--param" || i + 1 >= argc) return Usage();
      params.emplace_back(argv[++i]);
    }
  } else if (argc != 3) {
    return Usage();
  }
  try {
    if (first == "--lex") return Lex(argv[2]);
    if (first == "--sample-base") return MakeSampleBase(argv[2]);
    return RunScript(argv[1], argv[2], params);
  } catch (const plat::Exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
}
