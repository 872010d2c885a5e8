// Fuzz target: the scan of a statement text for colon parameter references
// (TParams::ParseSQL), on arbitrary text. The scan never fails; with and
// without creating parameters it returns the same text; every parameter it
// makes left a "?" in the text; its text is never longer than the input; and
// a text without colons comes back unchanged.
//
// Input layout: the whole input is the statement text.
#include <algorithm>
#include <string>

#include "FuzzTarget.h"
#include "engine/dataset/KDRDBParams.h"

using qbxfuzz::Check;

QBX_FUZZ_TARGET() {
  const std::string Sql(reinterpret_cast<const char*>(Data), Size);
  plat::TParams Created, Plain;
  const std::string WithParams = Created.ParseSQL(Sql, true);
  const std::string Text = Plain.ParseSQL(Sql, false);
  Check(WithParams == Text, "the scan gives one text with or without parameters");
  Check(Plain.GetCount() == 0, "a scan without creation makes no parameters");
  Check(Text.size() <= Sql.size(), "the scan never lengthens the text");
  Check(Created.GetCount() <= std::count(Text.begin(), Text.end(), '?'), "a \"?\" for every parameter");
  if (Sql.find(':') == std::string::npos) Check(Text == Sql, "a text without colons stays as it is");
  return 0;
}

QBX_FUZZ_SEEDS(param_scan) {
  auto Add = [&](const char* Name, const std::string& Text) { Seeds.Add(Name, qbxfuzz::Bytes(Text.begin(), Text.end())); };
  Add("select", "select * from data where Idx = :Idx and Owner = :Owner");
  Add("quoted", "copy to 'c:\\base.vqx' password \"p:w\" `t:x` where a = :a");
  Add("double-colon", "select 10::30, :x, :\"quoted name\", :y)\r\n:z;");
  Add("unclosed", "where a = 'open :b and :\"c");
}
