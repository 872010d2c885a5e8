// NoteBaseProperties: the change of the open note base's properties: its
// password and cipher (the file rewritten by the engine), the compression
// of the notes' documents (field "Data" of "data" restructured), its
// connection limit (the file rebuilt with 1 or 30 connections) and its
// exclusive use. Each change closes the database and opens it again with
// "data" on "Primary" and "config" and "attach" when the base has them;
// any change ends with a compaction of the file.
#pragma once

#include "app/notebase/NoteBaseSchema.h"
#include "app/shell/NoteBase.h"

namespace qbx {

// The properties of the base as its components hold them.
TBaseProperties ReadBaseProperties(const TNoteBaseComponents& Base);

// Applies Request to the open base. A failed restructure of the
// compression shows info message 22 and closes the database (its file name
// and password cleared): prBaseClosed. A rewrite or a compaction that
// raises passes on once the tables are open again.
TPropertiesResult ApplyBaseProperties(const TNoteBaseComponents& Base, const TBasePropertiesRequest& Request,
                                      const TBasePropertiesHooks& Hooks);

}  // namespace qbx
