// The engine's password dialog ("Database authentication"), asked through
// the application's RequestPassword hook when a database file refuses the
// password it was given.
#pragma once

#include <string>

namespace kdr {

// Asks for a password, Name shown at the top of the dialog. True when the
// user closed it with OK: DatabasePassword (the database component's
// password) then holds what was typed. Cancel, or no hook, gives false and
// leaves DatabasePassword as it was.
bool ShowPasswordDialog(std::string& DatabasePassword, const std::string& Name);

}  // namespace kdr
