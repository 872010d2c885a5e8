// ChmNoteSource: the compiled help export's reading of the open base's
// "data" table.
#pragma once

#include "app/notebase/NoteBaseSchema.h"
#include "app/shell/ChmExport.h"

namespace qbx {

class TTableChmSource : public TChmNoteSource {
public:
  // Base: the open base's components (not owned; they outlive this).
  explicit TTableChmSource(const TNoteBaseComponents& Base) : FBase(Base) {}
  int32_t RecordCount() override;
  TNote ReadNote(int32_t Position) override;
  int32_t FindTag(int32_t Tag) override;

private:
  TNoteBaseComponents FBase;
};

}  // namespace qbx
