// The password dialog over the RequestPassword hook.
#include "engine/dataset/KDRPasswordDialog.h"

#include "engine/codecs/KDRSecurity.h"
#include "engine/dataset/KDRUIHooks.h"

namespace kdr {

bool ShowPasswordDialog(std::string& DatabasePassword, const std::string& Name) {
  const TKDRUIHooks& h = KDRGetUIHooks();
  if (!h.RequestPassword) return false;
  // The edit is emptied before showing; what the user typed reaches the
  // database only on OK, and the dialog's own copy does not outlive it.
  std::string Typed;
  bool Ok = false;
  try {
    Ok = h.RequestPassword(Name, Typed);
  } catch (...) {
    KDRWipeSecret(Typed);
    throw;
  }
  if (Ok) DatabasePassword.swap(Typed);
  KDRWipeSecret(Typed);
  return Ok;
}

}  // namespace kdr
