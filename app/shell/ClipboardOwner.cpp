// ClipboardOwner: the clipboard owner's program.
#include "app/shell/ClipboardOwner.h"

#include <QGuiApplication>

#include <xcb/res.h>
#include <xcb/xcb.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

namespace qbx {

// Finds the program behind the X11 clipboard. GetClipboardOwnerExe asks the X server which window
// holds the CLIPBOARD selection, OwnerPid turns that window into a process number, and
// GetProcessExeName reads the name from /proc. A process number of 0 means unknown and gives an
// empty name, so a failure at any step ends in an empty string. The xcb replies are allocated with
// malloc, which is why each unique_ptr frees with std::free.
std::string GetProcessExeName(int64_t Pid) {
  if (Pid <= 0) return std::string();
  const std::string proc = "/proc/" + std::to_string(Pid);
  std::error_code ec;
  // The error_code overload reports an unreadable link through ec instead of throwing.
  const std::filesystem::path exe = std::filesystem::read_symlink(proc + "/exe", ec);
  if (!ec && !exe.empty()) return exe.filename().string();
  // Another user's process hides its executable; its name is still readable.
  std::ifstream comm(proc + "/comm");
  std::string name;
  // If the process has ended, the file does not open and getline leaves the name empty.
  std::getline(comm, name);
  return name;
}

namespace {

// The 0 passed as only_if_exists makes the server create a missing atom, so XCB_ATOM_NONE here
// means the request itself failed.
xcb_atom_t Atom(xcb_connection_t* C, const char* Name) {
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
      xcb_intern_atom_reply(C, xcb_intern_atom(C, 0, static_cast<uint16_t>(std::char_traits<char>::length(Name)), Name),
                            nullptr),
      &std::free);
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// The process of the client that made Window: as the X server knows it
// (the resource extension), else as the window names it (_NET_WM_PID); 0
// when neither tells.
uint32_t OwnerPid(xcb_connection_t* C, xcb_window_t Window, xcb_atom_t PidAtom) {
  xcb_res_client_id_spec_t spec{Window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
  std::unique_ptr<xcb_res_query_client_ids_reply_t, decltype(&std::free)> ids(
      xcb_res_query_client_ids_reply(C, xcb_res_query_client_ids(C, 1, &spec), nullptr), &std::free);
  if (ids)
    for (auto it = xcb_res_query_client_ids_ids_iterator(ids.get()); it.rem; xcb_res_client_id_value_next(&it))
      if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) && xcb_res_client_id_value_value_length(it.data) >= 1)
        return *xcb_res_client_id_value_value(it.data);
  std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> prop(
      xcb_get_property_reply(C, xcb_get_property(C, 0, Window, PidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr), &std::free);
  // The length is in bytes, so one 32-bit value needs 4. A window without the property answers
  // with format 0.
  if (!prop || prop->format != 32 || xcb_get_property_value_length(prop.get()) < 4) return 0;
  return *static_cast<const uint32_t*>(xcb_get_property_value(prop.get()));
}

}  // namespace

std::string GetClipboardOwnerExe() {
  auto* app = qGuiApp;
  if (!app || QGuiApplication::platformName() != QLatin1String("xcb")) return std::string();
  auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11) return std::string();
  xcb_connection_t* c = x11->connection();
  const xcb_atom_t clipboard = Atom(c, "CLIPBOARD"), pidAtom = Atom(c, "_NET_WM_PID");
  if (clipboard == XCB_ATOM_NONE || pidAtom == XCB_ATOM_NONE) return std::string();
  std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
      xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, clipboard), nullptr), &std::free);
  if (!owner || owner->owner == XCB_WINDOW_NONE) return std::string();
  const uint32_t pid = OwnerPid(c, owner->owner, pidAtom);
  std::string name = GetProcessExeName(pid);
  // toupper is undefined for negative values, which a plain char above 127 may be, hence the cast.
  for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return name;
}

}  // namespace qbx
