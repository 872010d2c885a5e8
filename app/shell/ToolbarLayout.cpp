// ToolbarLayout: capturing, applying and resetting the toolbar layout.
#include "app/shell/ToolbarLayout.h"

#include <QAction>
#include <QDialog>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QWidgetAction>

#include <algorithm>
#include <cctype>

namespace qbx {
namespace {

// Keeps the window's toolbar layout: which buttons a bar holds, how they look, and the commands'
// shortcuts. The constructor records the defaults, so it has to run once the bars and commands
// exist and before a stored layout is applied. Capture writes the differences from those defaults
// as key and text pairs, Apply reads such pairs back, and Reset returns to the defaults. Buttons
// travel as names: ButtonName makes the name, and InsertCommand turns it back into a button. The
// look options live as properties on the bars themselves.
constexpr const char* kTextOptionProperty = "QbxTextOption";
constexpr const char* kIconOptionProperty = "QbxIconOption";
constexpr const char* kSmallIconProperty = "QbxSmallIcon";
constexpr int kLargeIcon = 32;

// Searching the window's children also reaches the dialogs it owns; this climbs from O towards
// Window to tell their actions apart.
bool InsideDialog(const QObject* O, const QObject& Window) {
  for (const QObject* p = O; p && p != &Window; p = p->parent())
    if (qobject_cast<const QDialog*>(p)) return true;
  return false;
}

// A blank separator: an empty gap of a separator's width.
class TBlankSeparator : public QWidgetAction {
public:
  // The name marks the gap as removable: RemoveButton leaves other widget actions on the bar but
  // takes out and deletes one with this name.
  explicit TBlankSeparator(QObject* Parent) : QWidgetAction(Parent) { setObjectName(kBlankSeparatorName); }

protected:
  QWidget* createWidget(QWidget* Parent) override {
    auto* gap = new QWidget(Parent);
    gap->setFixedSize(8, 8);
    return gap;
  }
};

std::string Hex(const QByteArray& Bytes) { return Bytes.toHex().toStdString(); }

// Key codes joined by ","; none for an empty list.
std::string KeysText(const QList<QKeySequence>& Keys) {
  std::string text;
  for (const QKeySequence& k : Keys) {
    for (int i = 0; i < k.count(); ++i) {
      if (!text.empty()) text += ',';
      text += std::to_string(k[i].toCombined());
    }
  }
  return text;
}

// The keys of a stored text; false when a part is no key code.
bool ParseKeys(const std::string& Text, QList<QKeySequence>& Keys) {
  Keys.clear();
  // Empty text is valid and means a command without keys; splitting it would give one empty part,
  // which is no number.
  if (Text.empty()) return true;
  for (const QString& part : QString::fromStdString(Text).split(',')) {
    bool ok = false;
    const int code = part.trimmed().toInt(&ok);
    if (!ok || code <= 0) return false;
    // A key code is a key and its modifiers; anything beyond is no key.
    const int key = code & ~int(Qt::KeyboardModifierMask);
    // Ctrl+S is stored as 67108947, which is 67108864 for Ctrl plus 83 for S. The bare 67108864
    // has no key left once the modifiers are masked out and is refused.
    if (key == 0 || key > 0x01ffffff) return false;
    Keys.push_back(QKeySequence(QKeyCombination::fromCombined(code)));
  }
  return true;
}

// Two numbers "t,i" within their ranges.
bool ParseLook(const std::string& Text, int& TextOption, int& IconOption) {
  // Both options may be overwritten even when the result is false, so callers use them only after
  // checking it.
  const QStringList parts = QString::fromStdString(Text).split(',');
  if (parts.size() != 2) return false;
  bool ok1 = false, ok2 = false;
  TextOption = parts[0].trimmed().toInt(&ok1);
  IconOption = parts[1].trimmed().toInt(&ok2);
  return ok1 && ok2 && TextOption >= toSelectiveText && TextOption <= toText && IconOption >= ioLarge &&
         IconOption <= ioSmall;
}

}  // namespace

TToolbarLayout::TToolbarLayout(QMainWindow& Window) : FWindow(Window) {
  FDefaultState = FWindow.saveState();
  // A bar has to exist by now: Capture and Reset fetch its default buttons with at(), which throws
  // for a bar not recorded here.
  for (QToolBar* bar : Toolbars()) {
    FDefaultButtons[bar->objectName()] = Buttons(*bar);
    // The size the bar starts with counts as its small size; SetIconOption goes back to it.
    bar->setProperty(kSmallIconProperty, bar->iconSize());
  }
  // Only the commands recorded here have their keys captured, applied and reset.
  for (QAction* a : FWindow.findChildren<QAction*>())
    if (!a->objectName().isEmpty() && !InsideDialog(a, FWindow)) FDefaultKeys[a->objectName()] = a->shortcuts();
}

std::vector<QToolBar*> TToolbarLayout::Toolbars() const {
  std::vector<QToolBar*> bars;
  for (const char* name : kCustomizableToolbars)
    if (auto* bar = FWindow.findChild<QToolBar*>(name)) bars.push_back(bar);
  return bars;
}

// Finds customizable toolbars only, so a stored layout cannot reach another bar by its name.
QToolBar* TToolbarLayout::Toolbar(const QString& Name) const {
  for (QToolBar* bar : Toolbars())
    if (bar->objectName() == Name) return bar;
  return nullptr;
}

// Gives the first action of that name that can be placed as a plain button. Separators and widgets
// are passed over, as InsertCommand handles them itself.
QAction* TToolbarLayout::Command(const QString& Name) const {
  if (Name.isEmpty() || Name == kSeparatorName || Name == kBlankSeparatorName) return nullptr;
  for (QAction* a : FWindow.findChildren<QAction*>(Name)) {
    if (a->isSeparator() || qobject_cast<QWidgetAction*>(a) || InsideDialog(a, FWindow)) continue;
    return a;
  }
  return nullptr;
}

// The "@" keeps widget names apart from command names, and DropOnToolbar goes by it to hold such a
// widget on its bar. A widget without a name gives an empty string.
QString TToolbarLayout::ButtonName(const QAction& Button) {
  if (Button.isSeparator()) return kSeparatorName;
  // A widget the window put on the bar is named by the widget.
  if (auto* w = qobject_cast<const QWidgetAction*>(&Button); w && Button.objectName().isEmpty() && w->defaultWidget())
    return w->defaultWidget()->objectName().isEmpty() ? QString() : "@" + w->defaultWidget()->objectName();
  return Button.objectName();
}

// Buttons without a name are left out, so a position in this list can differ from the index in the
// bar's actions, which is what a drag carries.
QStringList TToolbarLayout::Buttons(const QToolBar& Bar) const {
  QStringList names;
  for (QAction* a : Bar.actions()) {
    const QString name = ButtonName(*a);
    if (!name.isEmpty()) names.push_back(name);
  }
  return names;
}

bool TToolbarLayout::InsertCommand(QToolBar& Bar, int Index, const QString& Name) {
  const QList<QAction*> before = Bar.actions();
  // The place is held as the button that will follow, not as a number, so taking another button
  // out does not shift it. An index outside the bar gives nullptr, which appends.
  QAction* at = Index >= 0 && Index < before.size() ? before[Index] : nullptr;
  if (Name == kSeparatorName) {
    Bar.insertSeparator(at);
    return true;
  }
  if (Name == kBlankSeparatorName) {
    // The bar owns the gap; RemoveButton deletes it when it is taken off.
    auto* blank = new TBlankSeparator(&Bar);
    Bar.insertAction(at, blank);
    return true;
  }
  QAction* command = Command(Name);
  // A widget on the bar is no command of its own: it only moves.
  if (!command) {
    for (QAction* a : before)
      if (ButtonName(*a) == Name && a != at) {
        Bar.removeAction(a);
        Bar.insertAction(at, a);
        return true;
      }
    return false;
  }
  // Inserting takes a button the bar already holds out first, so a command put before itself would
  // lose its place and go to the end.
  if (command == at) return true;
  Bar.insertAction(at, command);  // moves a command the bar already holds
  return true;
}

void TToolbarLayout::RemoveButton(QToolBar& Bar, QAction* Button) {
  // A null button, or one that is not on this bar, changes nothing.
  if (!Button || !Bar.actions().contains(Button)) return;
  // A widget the window put on the bar stays: the bar has no other way to get it back.
  if (qobject_cast<QWidgetAction*>(Button) && Button->objectName() != kBlankSeparatorName) return;
  Bar.removeAction(Button);
  // Separators belong to the bar; commands to the window.
  if (Button->isSeparator() || Button->objectName() == kBlankSeparatorName) Button->deleteLater();
}

void TToolbarLayout::SetButtons(QToolBar& Bar, const QStringList& Names) {
  // Widgets on the bar that the list leaves out stay at its end, so that
  // nothing the bar needs is lost.
  for (QAction* a : Bar.actions()) RemoveButton(Bar, a);
  int index = 0;
  for (const QString& name : Names)
    if (InsertCommand(Bar, index, name)) ++index;
}

int TToolbarLayout::TextOption(const QToolBar& Bar) const {
  // A bar whose option was never set has no such property and counts as the default, which Capture
  // then leaves out.
  const QVariant v = Bar.property(kTextOptionProperty);
  return v.isValid() ? v.toInt() : toSelectiveText;
}

int TToolbarLayout::IconOption(const QToolBar& Bar) const {
  const QVariant v = Bar.property(kIconOptionProperty);
  return v.isValid() ? v.toInt() : ioSmall;
}

void TToolbarLayout::SetTextOption(QToolBar& Bar, int Option) {
  if (Option < toSelectiveText || Option > toText) return;
  // The option is stored as well as applied, because two of the options give the same button style
  // and could not be told apart from it.
  Bar.setProperty(kTextOptionProperty, Option);
  switch (Option) {
    // A button without a picture shows its text under either icon option.
    case toSelectiveText:
    case toIcons: Bar.setToolButtonStyle(Qt::ToolButtonIconOnly); break;
    case toIconsText: Bar.setToolButtonStyle(Qt::ToolButtonTextBesideIcon); break;
    case toText: Bar.setToolButtonStyle(Qt::ToolButtonTextOnly); break;
  }
}

void TToolbarLayout::SetIconOption(QToolBar& Bar, int Option) {
  if (Option < ioLarge || Option > ioSmall) return;
  Bar.setProperty(kIconOptionProperty, Option);
  const QSize small = Bar.property(kSmallIconProperty).toSize();
  Bar.setIconSize(Option == ioLarge ? QSize(kLargeIcon, kLargeIcon) : small);
}

void TToolbarLayout::SetShortcut(QAction& Command, const QKeySequence& Key) {
  // Either way the command's former keys are all replaced. Another command that has the same key
  // keeps it; CommandOfShortcut finds that one beforehand.
  if (Key.isEmpty()) Command.setShortcuts(QList<QKeySequence>());
  else Command.setShortcut(Key);
}

QAction* TToolbarLayout::CommandOfShortcut(const QKeySequence& Key) const {
  if (Key.isEmpty()) return nullptr;
  for (QAction* a : FWindow.findChildren<QAction*>()) {
    if (a->objectName().isEmpty() || InsideDialog(a, FWindow)) continue;
    // Matches when Key is any one of the command's shortcuts, not just its first.
    if (a->shortcuts().contains(Key)) return a;
  }
  return nullptr;
}

// State and MenuBar are always written; buttons, looks and keys only where they differ from the
// default.
TLayoutValues TToolbarLayout::Capture() const {
  TLayoutValues values;
  values.emplace_back("State", Hex(FWindow.saveState()));
  // isHidden rather than isVisible: while the window itself is not shown yet, its menu bar is not
  // visible though nobody hid it.
  values.emplace_back("MenuBar", FWindow.menuBar()->isHidden() ? "0" : "1");
  for (QToolBar* bar : Toolbars()) {
    const std::string name = bar->objectName().toStdString();
    const QStringList buttons = Buttons(*bar);
    if (buttons != FDefaultButtons.at(bar->objectName()))
      values.emplace_back("Bar." + name, buttons.join(',').toStdString());
    if (TextOption(*bar) != toSelectiveText || IconOption(*bar) != ioSmall)
      values.emplace_back("Look." + name, std::to_string(TextOption(*bar)) + "," + std::to_string(IconOption(*bar)));
  }
  for (const auto& [name, keys] : FDefaultKeys) {
    QAction* a = FWindow.findChild<QAction*>(name);
    // A command whose keys were all taken away gives an empty text, which ParseKeys reads back as
    // no keys.
    if (a && a->shortcuts() != keys) values.emplace_back("Key." + name.toStdString(), KeysText(a->shortcuts()));
  }
  return values;
}

// Pairs are applied in their order, and an unknown key or a malformed value skips just that pair.
// What equalled the default at capture is not in Values and stays as it is now, so a window
// already changed needs Reset first to match the captured layout exactly.
void TToolbarLayout::Apply(const TLayoutValues& Values) {
  for (const auto& [key, value] : Values) {
    const QString k = QString::fromStdString(key);
    if (k.compare("State", Qt::CaseInsensitive) == 0) {
      // Decoding from hex silently drops other characters, so the text is checked first; otherwise
      // damaged text would turn into different bytes.
      const QByteArray bytes = QByteArray::fromStdString(value);
      // Only hex digits; the window checks the bytes themselves.
      if (!bytes.isEmpty() && std::all_of(bytes.begin(), bytes.end(), [](char c) { return std::isxdigit(uchar(c)); }))
        FWindow.restoreState(QByteArray::fromHex(bytes));
    } else if (k.compare("MenuBar", Qt::CaseInsensitive) == 0) {
      if (value == "0" || value == "1") FWindow.menuBar()->setVisible(value == "1");
    } else if (k.startsWith("Bar.", Qt::CaseInsensitive)) {
      // The first four characters are the "Bar." prefix. An empty value means a bar without
      // buttons, where splitting would give one empty name.
      if (QToolBar* bar = Toolbar(k.mid(4)))
        SetButtons(*bar, value.empty() ? QStringList() : QString::fromStdString(value).split(','));
    } else if (k.startsWith("Look.", Qt::CaseInsensitive)) {
      int text = 0, icon = 0;
      // The pair is checked as a whole before either option is set, so a bad second number leaves
      // the text option alone too.
      if (QToolBar* bar = Toolbar(k.mid(5)); bar && ParseLook(value, text, icon)) {
        SetTextOption(*bar, text);
        SetIconOption(*bar, icon);
      }
    } else if (k.startsWith("Key.", Qt::CaseInsensitive)) {
      QList<QKeySequence> keys;
      // Names not recorded by the constructor are passed over, and one bad key code rejects the
      // whole list, keeping the command's present keys.
      if (FDefaultKeys.count(k.mid(4)) == 0 || !ParseKeys(value, keys)) continue;
      if (QAction* a = FWindow.findChild<QAction*>(k.mid(4))) a->setShortcuts(keys);
    }
  }
}

void TToolbarLayout::Reset() {
  for (QToolBar* bar : Toolbars()) {
    SetButtons(*bar, FDefaultButtons.at(bar->objectName()));
    SetTextOption(*bar, toSelectiveText);
    SetIconOption(*bar, ioSmall);
  }
  for (const auto& [name, keys] : FDefaultKeys)
    if (QAction* a = FWindow.findChild<QAction*>(name)) a->setShortcuts(keys);
  FWindow.restoreState(FDefaultState);
  // No default is recorded for the menu bar; Reset shows it even if it was hidden when this object
  // was made.
  FWindow.menuBar()->show();
}

}  // namespace qbx
