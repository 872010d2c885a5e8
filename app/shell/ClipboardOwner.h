// ClipboardOwner: which program owns the clipboard. On X11 the owner of the
// CLIPBOARD selection is a window whose process the X server tells (or the
// window's _NET_WM_PID); the process's name is its executable's file name.
#pragma once

#include <cstdint>
#include <string>

namespace qbx {

// The executable file name of the live process Pid, empty when there is none.
std::string GetProcessExeName(int64_t Pid);

// The upper-cased executable file name of the clipboard's owner; empty when
// no window owns it or its process is not known.
std::string GetClipboardOwnerExe();

}  // namespace qbx
