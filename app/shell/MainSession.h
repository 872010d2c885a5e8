// MainSession: the note base session bound to the main window: the session
// owning Database1 and Table1 .. Table4 on the window's tree and editor,
// with its calls into the window (messages, read-only mode, the tree's
// width, a lost base, the events of Database1 and "data").
#pragma once

#include <memory>

#include "app/notebase/NoteBaseSession.h"

namespace qbx {

class TVornQuillbox;

// Window: the main window after its tree and editor exist (not owned; it
// outlives the session).
std::unique_ptr<TNoteBaseSession> MakeWindowSession(TVornQuillbox& Window);

}  // namespace qbx
