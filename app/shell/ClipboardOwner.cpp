// ClipboardOwner: the clipboard owner's program.
#include "app/shell/ClipboardOwner.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

namespace qbx {

std::string GetProcessExeName(int64_t Pid) {
  if (Pid <= 0) return std::string();
  const std::string proc = "/proc/" + std::to_string(Pid);
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink(proc + "/exe", ec);
  if (!ec && !exe.empty()) return exe.filename().string();
  // Another user's process hides its executable; its name is still readable.
  std::ifstream comm(proc + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

namespace {

xcb_atom_t Atom(xcb_connection_t* C, const char* Name) {
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
      xcb_intern_atom_reply(C, xcb_intern_atom(C, 0, static_cast<uint16_t>(std::char_traits<char>::length(Name)), Name),
                            nullptr),
      &std::free);
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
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
  std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> prop(
      xcb_get_property_reply(c, xcb_get_property(c, 0, owner->owner, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr),
      &std::free);
  if (!prop || prop->format != 32 || xcb_get_property_value_length(prop.get()) < 4) return std::string();
  const uint32_t pid = *static_cast<const uint32_t*>(xcb_get_property_value(prop.get()));
  std::string name = GetProcessExeName(pid);
  for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return name;
}

}  // namespace qbx
