// NoteBaseCopy: a copy of the open note base, whole or one branch of its
// tree, in a new note base file. The engine copies: a new empty base gets
// the source's file settings (password, cipher, page size, pages per
// extent, connection limit), and one SQL statement per table of the source
// selects its records into a table of the new file. A branch's copy is then
// renumbered so that its notes stand at 1, 2, 3 ... with the branch's root
// at level 1, and its attachments at 1 .. m; the notes keep their "Tag", so
// the attachments' "Owner" still names them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kdr {
class TKDRDatabase;
class TKDRTable;
}  // namespace kdr

namespace qbx {

// The branch to copy: the notes at positions First .. Last of "data" (the
// branch's root and its subtree) and the "Tag" of each of them.
struct TCopyBranch {
  int32_t First = 0;
  int32_t Last = 0;
  std::vector<int32_t> Tags;
};

// The branch of the note at position First whose subtree ends at Last (a
// Last below First is taken as First): the "Tag"s of its notes read from
// Data (open on "Primary"), whose current record is kept. Raises when Data
// has no note at First or cannot be read.
TCopyBranch NoteBranch(kdr::TKDRTable& Data, int32_t First, int32_t Last);

// The clauses of the branch's statements: " WHERE Idx>=First AND Idx<=Last"
// for "data" and " WHERE Owner IN (tag,tag,...)" for "attach".
std::string DataBranchClause(const TCopyBranch& Branch);
std::string AttachBranchClause(const TCopyBranch& Branch);

// The statement copying table Table of the base file SourceFile into the
// query's database: "SELECT * INTO t FROM '<file>'.t PASSWORD :pw" with
// Clause appended. The file name is quoted with its quotes doubled, a table
// name that is not a plain identifier is quoted too, and the password is
// the parameter "pw", so that no name can change the statement.
std::string CopyTableStatement(const std::string& SourceFile, const std::string& Table, const std::string& Clause);

// CopyBaseToFile: Source (connected) copied into a new note base FileName,
// whole when Branch is null, else only that branch of "data" with its
// attachments and every other table whole. True when the copy was made.
// The copy is built under a name beside FileName and moved over it only
// when complete: a failure leaves nothing new behind and an existing file
// of that name as it was. A FileName that is Source's own file is refused.
// Every failure gives false; nothing raises.
bool CopyBaseToFile(kdr::TKDRDatabase& Source, const std::string& FileName, const TCopyBranch* Branch);

}  // namespace qbx
