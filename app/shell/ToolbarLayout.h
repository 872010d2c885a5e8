// ToolbarLayout: the main window's toolbar layout as the customizer leaves
// it, kept with the settings as the keys of section [Layout]:
//   State=<hex digits>      the window's saved state: the places and the
//                           visibility of the toolbars and panels
//   MenuBar=1|0             the menu bar shows
//   Bar.<toolbar>=<names>   the toolbar's buttons in order: the commands'
//                           object names joined by ",", "-" a separator,
//                           "|" a blank separator; empty for no buttons
//   Look.<toolbar>=<t>,<i>  text option 0..3 and icon option 0..1
//   Key.<command>=<keys>    the command's shortcuts as key codes joined by
//                           ",", empty for none
// Only what differs from the built-in layout is written, so that a stored
// layout never pins a command's shortcut or a toolbar that later versions
// change. Reading checks every value: an unknown toolbar or command, a bad
// number or a state the window does not take is skipped.
#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>
#include <QStringList>

#include <map>
#include <string>
#include <utility>
#include <vector>

class QAction;
class QMainWindow;
class QToolBar;

namespace qbx {

using TLayoutValues = std::vector<std::pair<std::string, std::string>>;

// The toolbars whose buttons the customizer edits, in their menu's order.
inline constexpr const char* kCustomizableToolbars[] = {"Toolbar1", "Toolbar2", "Toolbar3", "Toolbar4",  "Toolbar5",
                                                        "Toolbar6", "Toolbar7", "Toolbar8", "Toolbar9", "Toolbar10"};

// The text options of a toolbar's buttons (the customizer's "Text Options").
enum TTextOption : int { toSelectiveText = 0, toIcons = 1, toIconsText = 2, toText = 3 };
// The icon options ("Icon Options").
enum TIconOption : int { ioLarge = 0, ioSmall = 1 };

// The object names of the two separators a toolbar can hold.
inline constexpr const char* kSeparatorName = "-";
inline constexpr const char* kBlankSeparatorName = "|";

class TToolbarLayout {
public:
  // Window: the main window, which outlives this object. Records the
  // window's layout as it stands as the built-in one.
  explicit TToolbarLayout(QMainWindow& Window);

  TLayoutValues Capture() const;
  void Apply(const TLayoutValues& Values);
  // The built-in layout again: buttons, looks, shortcuts, places, visibility.
  void Reset();

  // The command of Name that a toolbar may show: a named, plain action of
  // the window that is not inside a dialog; nullptr when there is none.
  QAction* Command(const QString& Name) const;
  // The customizable toolbar of Name; nullptr for any other.
  QToolBar* Toolbar(const QString& Name) const;
  // Puts the command of Name (or a separator by its name) on Bar before
  // button Index (at the end when Index is out of range); a command the bar
  // already holds moves there. False when Name is no command.
  bool InsertCommand(QToolBar& Bar, int Index, const QString& Name);
  // Takes Button off Bar; a separator is deleted.
  void RemoveButton(QToolBar& Bar, QAction* Button);
  // The name that stands for Button in the stored list; empty for none.
  static QString ButtonName(const QAction& Button);
  // The names of Bar's buttons in order; a widget the window put on the bar
  // is "@" and the widget's name, and an unnamed one is left out.
  QStringList Buttons(const QToolBar& Bar) const;

  int TextOption(const QToolBar& Bar) const;
  int IconOption(const QToolBar& Bar) const;
  void SetTextOption(QToolBar& Bar, int Option);
  void SetIconOption(QToolBar& Bar, int Option);

  // Command's one shortcut becomes Key; an empty Key takes every shortcut away.
  void SetShortcut(QAction& Command, const QKeySequence& Key);
  // The command that holds Key as one of its shortcuts; nullptr for none.
  QAction* CommandOfShortcut(const QKeySequence& Key) const;

private:
  void SetButtons(QToolBar& Bar, const QStringList& Names);
  std::vector<QToolBar*> Toolbars() const;

  QMainWindow& FWindow;
  QByteArray FDefaultState;
  std::map<QString, QStringList> FDefaultButtons;
  std::map<QString, QList<QKeySequence>> FDefaultKeys;  // every named command's built-in keys
};

}  // namespace qbx
