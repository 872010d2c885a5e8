// Skins: listing the skin files and putting one on the application.
#include "app/shell/Skins.h"

#include <QApplication>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace qbx {
namespace {

namespace fs = std::filesystem;

// The style sheet of File; false when it cannot be read, is too large or
// is no UTF-8 text.
bool ReadSkin(const std::string& File, QString& Sheet) {
  std::error_code ec;
  const auto size = fs::file_size(File, ec);
  if (ec || size > TSkins::MaxSkinSize) return false;
  std::ifstream in(File, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) return false;
  if (bytes.find('\0') != std::string::npos) return false;
  Sheet = QString::fromUtf8(bytes);
  return Sheet.toUtf8() == QByteArray::fromStdString(bytes);
}

}  // namespace

void TSkins::LoadSkins(const std::string& Folder) {
  std::error_code ec;
  std::vector<std::pair<std::string, std::string>> found;
  for (fs::directory_iterator it(Folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& p = it->path();
    if (p.extension() != ".skn" || !it->is_regular_file(ec)) continue;
    const std::string name = p.stem().string();
    if (name.empty() || name == kDefaultSkin) continue;
    if (std::find(FNames.begin(), FNames.end(), name) != FNames.end()) continue;
    found.emplace_back(name, p.string());
  }
  std::sort(found.begin(), found.end());
  for (auto& [name, file] : found) {
    FNames.push_back(name);
    FFiles.push_back(file);
  }
}

const std::string& TSkins::SetSkin(const std::string& Name) {
  QString sheet;
  const auto it = std::find(FNames.begin(), FNames.end(), Name);
  const size_t i = it == FNames.end() ? 0 : static_cast<size_t>(it - FNames.begin());
  if (i == 0 || !ReadSkin(FFiles[i], sheet)) {
    qApp->setStyleSheet(QString());
    FCurrent = kDefaultSkin;
    return FCurrent;
  }
  qApp->setStyleSheet(sheet);
  FCurrent = FNames[i];
  return FCurrent;
}

QColor TSkins::HeaderColor() {
  // A title bar that is never shown takes the application's style sheet.
  QWidget probe;
  probe.setObjectName("TitleBar1");
  probe.setAttribute(Qt::WA_StyledBackground);
  probe.ensurePolished();
  return probe.palette().color(QPalette::Window);
}

}  // namespace qbx
