// Helpers of the SQL command tests: a small query dataset of the tests' own
// (the settings the commands read of their query component), and the parse
// of a text's first command as the processor makes it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "engine/foundation/KDRSessionServices.h"
#include "engine/foundation/KDRTestUtil.h"
#include "engine/query/KDRLexer.h"
#include "engine/query/KDRSQLProcessor.h"
#include "engine/query/KDRSQLUnion.h"
#include "platform/WideText.h"

namespace kdr::testutil {

// Adds a parameter Name holding the wide text Value to Params.
inline TKDRSQLParam* AddWideParam(TKDRSQLParams& Params, const std::string& Name, std::u16string_view Value) {
  TKDRSQLParam* param = Params.AddCreated();
  param->Name = Name;
  param->SetAsWideString(Value);
  return param;
}

// The query component as the commands see it: no cursor, its names and its
// InMemory flag.
class TSQLTestQuery : public TKDRBaseDataSet {
public:
  TKDRCursor* GetHandle() const override { return nullptr; }
  std::string GetDatabaseName() const override { return DatabaseName; }
  std::string GetSessionName() const override { return SessionName; }
  bool GetInMemory() const override { return InMemory; }

  std::string DatabaseName = "db";
  std::string SessionName = "Default";
  bool InMemory = false;
};

// A text's first command parsed by the dispatch; the lexer lives as long as
// the command that read it.
struct TParsedSQL {
  std::unique_ptr<TKDRLexer> Lex;
  std::unique_ptr<TKDRSQLCommand> Command;

  TKDRSQLUnion& Union() const { return dynamic_cast<TKDRSQLUnion&>(*Command); }
  // The SELECT of a query that is one SELECT block.
  TKDRSQLSelect& Select() const {
    TKDRQueryExprNode& root = *Union().FRootNode;
    EXPECT_EQ(root.NodeType, qetSelect);
    return *root.SelectCommand;
  }
};

inline TParsedSQL ParseSQL(std::string_view Text, TKDRSQLParams* Params = nullptr, TKDRBaseDataSet* Query = nullptr) {
  TParsedSQL parsed;
  parsed.Lex = std::make_unique<TKDRLexer>(plat::Utf8ToWide(Text), Params, false);
  if (!parsed.Lex->GetNextCommand()) throw EKDRException(30145, "Blank SQL command");
  parsed.Command = KDRCreateSQLCommand(*parsed.Lex, Query);
  return parsed;
}

// The engine's message for Text raised with Code.
inline std::string WithCode(const std::string& Text, int32_t Code) {
  return Text + " - Native error: " + std::to_string(Code);
}

// The native code of parsing Text's first command (-1 when it parses) and
// the message in Message.
inline int32_t ParseErrorOf(std::string_view Text, std::string* Message = nullptr, TKDRSQLParams* Params = nullptr) {
  return NativeErrorOf([&] { ParseSQL(Text, Params); }, Message);
}

}  // namespace kdr::testutil
