// NoteBase: what the main window asks of the open note base at start and at
// exit. The note base itself (Database1 with Table1 .. Table4) binds to this;
// while nothing is bound the window runs without a base and these steps do
// not happen.
#pragma once

#include <string>

namespace qbx {

class TNoteBaseLink {
public:
  virtual ~TNoteBaseLink() = default;
  // Opens the base named by FileName (read-only, or repaired first, as the start-up flags say).
  virtual bool OpenBase(const std::string& FileName, bool ReadOnly, bool Repair) = 0;
  virtual bool IsOpen() const = 0;
  // The open base's file name.
  virtual std::string FileName() const = 0;
  // Whether the current note has changes that are not stored yet.
  virtual bool HasUnsavedNote() const = 0;
  // The current note's caret and document into its record; the base's own state into "config".
  virtual void SaveCurrentNote() = 0;
  virtual void SaveBaseState() = 0;
  virtual void CloseBase() = 0;
};

}  // namespace qbx
