// AnsiForm: composition through Qt's normalization, then the code page table.
#include "app/shell/AnsiForm.h"

#include <QString>

#include "platform/CodePages.h"

namespace qbx {

std::string UA(std::u16string_view W, uint16_t CodePage) {
  if (W.empty()) return {};
  // Composition must come before the filter below: e with U+0301 is one é by then and survives,
  // while U+0331 after x has no joined letter, stays a separate mark and is dropped.
  QString composed = QString::fromUtf16(W.data(), static_cast<qsizetype>(W.size())).normalized(QString::NormalizationForm_C);
  std::u16string text;
  text.reserve(static_cast<size_t>(composed.size()));
  for (QChar c : composed)
    if (c.category() != QChar::Mark_NonSpacing) text.push_back(c.unicode());
  std::string out;
  if (!plat::WideToCodePage(CodePage, text, '?', out)) return {};
  return out;
}

}  // namespace qbx
