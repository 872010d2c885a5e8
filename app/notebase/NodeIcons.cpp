// NodeIcons: loading pictures into icons and keeping the custom icons of the
// note base in "icons" and in the icon list.
#include "app/notebase/NodeIcons.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
#include <limits>

#include "engine/dataset/KDRTable.h"

namespace qbx {

namespace {

// Both sides must lie between 1 and kNodeIconMaxSourceSide, and the area within
// kNodeIconMaxSourcePixels. The product is taken in 64 bits, since two int sides could overflow
// before the comparison.
bool SizeAcceptable(const QSize& Size) {
  return Size.isValid() && Size.width() > 0 && Size.height() > 0 && Size.width() <= kNodeIconMaxSourceSide &&
         Size.height() <= kNodeIconMaxSourceSide &&
         static_cast<int64_t>(Size.width()) * Size.height() <= kNodeIconMaxSourcePixels;
}

// Decodes a picture through Reader after checking the size its header
// gives; a null image when it cannot be read or is too large.
QImage ReadChecked(QImageReader& Reader) {
  // A format that cannot tell its size before decoding gives an invalid QSize and is refused here
  // too.
  if (!SizeAcceptable(Reader.size())) return {};
  QImage image = Reader.read();
  // The header's size is only a claim, so the decoded image is measured again.
  if (image.isNull() || !SizeAcceptable(image.size())) return {};
  return image;
}

// The largest "Idx" of "icons"; 0 for an empty table.
int32_t LargestIdx(kdr::TKDRTable& Icons) {
  // Starting from 0 gives the first icon number 1. The scan moves the table's cursor, so it has to
  // be done before a record is appended.
  int32_t largest = 0;
  for (Icons.First(); !Icons.GetEOF(); Icons.Next()) {
    const plat::TField* f = Icons.FieldByName("Idx");
    if (!f->IsNull()) largest = std::max(largest, f->GetAsInteger());
  }
  return largest;
}

}  // namespace

bool LoadPNGintoBitmap32(TIconPixels& Dst, QIODevice& Src, bool& AlphaChannelUsed) {
  if (Src.size() > kNodeIconMaxFileSize) return false;
  // One byte over the limit is asked for, so that a device whose size() understates its content is
  // still caught by the next check.
  const QByteArray bytes = Src.read(kNodeIconMaxFileSize + 1);
  if (bytes.size() > kNodeIconMaxFileSize) return false;
  TPngInfo info;
  try {
    // The colour type and the kind of transparency are taken from the raw bytes, because the
    // decoded QImage no longer tells them.
    info = ProbePng(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size()));
  } catch (const ENodeIconError&) {
    return false;
  }
  QByteArray copy = bytes;
  QBuffer buffer(&copy);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "png");
  const QImage image = ReadChecked(reader);
  if (image.isNull()) return false;
  TIconPixels pixels = FromImage(image);
  // The decoder gives the alpha of every kind of transparency; what is
  // kept of it follows the PNG's own kind.
  for (uint32_t& p : pixels.Argb) {
    const uint32_t alpha = p >> 24;
    switch (info.Transparency) {
      case TPngTransparency::ptNone: p |= 0xFF000000u; break;
      // Alpha is all or nothing here: 0x80FF0000 becomes 0xFFFF0000, while 0x00FF00FF keeps its
      // colour bits and alpha 0.
      case TPngTransparency::ptBit: p = (p & 0x00FFFFFFu) | (alpha == 0 ? 0u : 0xFF000000u); break;
      case TPngTransparency::ptPartial:
        if (info.ColorType != 4 && info.ColorType != 6) p |= 0xFF000000u;
        break;
    }
  }
  // With partial transparency in other colour types neither branch runs, so the caller must have
  // given the flag a value beforehand.
  if (info.Transparency == TPngTransparency::ptNone)
    AlphaChannelUsed = false;
  else if (info.Transparency == TPngTransparency::ptBit || info.ColorType == 4 || info.ColorType == 6)
    AlphaChannelUsed = true;
  // Dst is written last; after a failure the caller's pixels are unchanged.
  Dst = std::move(pixels);
  return true;
}

bool LoadPNGFileintoBitmap32(TIconPixels& Dst, const QString& FileName, bool& AlphaChannelUsed) {
  QFile file(FileName);
  if (!file.open(QIODevice::ReadOnly)) return false;
  return LoadPNGintoBitmap32(Dst, file, AlphaChannelUsed);
}

bool LoadPictureFile(TIconPixels& Dst, const QString& FileName) {
  // The suffix decides, in any letter case. PNG data under another suffix takes the general path
  // below, without the alpha rules above.
  if (QFileInfo(FileName).suffix().toUpper() == QLatin1String("PNG")) {
    bool alpha = false;
    return LoadPNGFileintoBitmap32(Dst, FileName, alpha);
  }
  QFile file(FileName);
  if (!file.open(QIODevice::ReadOnly) || file.size() > kNodeIconMaxFileSize) return false;
  QImageReader reader(&file);
  const QImage image = ReadChecked(reader);
  if (image.isNull()) return false;
  Dst = FromImage(image);
  return true;
}

bool TNodeIcons::Writable() const { return FIcons.GetActive() && !FIcons.GetReadOnly(); }

void TNodeIcons::Flush() const {
  if (!FHooks.FlushBuffers) return;
  try {
    // A failed flush is reported but not passed on, so the callers still reach Changed().
    FHooks.FlushBuffers();
  } catch (const std::exception&) {
    if (FHooks.DatabaseFailed) FHooks.DatabaseFailed();
  }
}

void TNodeIcons::LoadIconFromFile(const QString& FileName) {
  if (!Writable()) return;
  TIconPixels source;
  if (!LoadPictureFile(source, FileName) || source.Width < 1 || source.Height < 1) {
    Show(24);
    return;
  }
  const TIconPixels icon = FitIcon(source);
  try {
    const int32_t idx = LargestIdx(FIcons) + 1;
    // Number and bitmap are both ready before Append, so a failure in either leaves no half-made
    // record.
    const std::vector<uint8_t> bitmap = WriteIconBitmap(icon);
    FIcons.Append();
    bool written = false;
    try {
      auto stream = FIcons.CreateBlobStream(FIcons.FieldByName("Img"), plat::TBlobStreamMode::bmWrite);
      const auto size = static_cast<int32_t>(bitmap.size());
      // A failed or short write does not stop the record from being posted. The stream ends with
      // this block, before Post.
      written = stream->Write(bitmap.data(), size) == size;
    } catch (const std::exception&) {
    }
    try {
      FIcons.FieldByName("Idx")->SetAsInteger(idx);
      FIcons.Post();
    } catch (...) {
      try {
        // An error from Cancel is swallowed so that the first exception is the one rethrown. It
        // skips the check of written below, and message 24 appears once.
        FIcons.Cancel();
      } catch (const std::exception&) {
      }
      throw;
    }
    if (!written) Show(24);
  } catch (const std::exception&) {
    Show(24);
  }
  FList.Append(ToImage(icon));
  Flush();
  Changed();
}

void TNodeIcons::LoadUserIcons() {
  // This comes before the check for a closed table, so a closed one leaves just the built-in
  // icons.
  FList.RemoveUserIcons();
  if (!FIcons.GetActive()) {
    Changed();
    return;
  }
  bool damaged = false;
  try {
    const int32_t count = FIcons.GetRecordCount();
    FIcons.First();
    for (int32_t i = 0; i < count && !FIcons.GetEOF(); ++i, FIcons.Next()) {
      QImage image;
      try {
        auto stream = FIcons.CreateBlobStream(FIcons.FieldByName("Img"), plat::TBlobStreamMode::bmRead);
        const int64_t size = stream->GetSize();
        // The size is checked before the buffer is allocated, as a damaged record could claim a
        // huge one.
        if (size < 0 || size > kNodeIconMaxFileSize) throw ENodeIconError("icon too large");
        std::vector<uint8_t> bytes(static_cast<size_t>(size));
        if (size > 0 && stream->Read(bytes.data(), static_cast<int32_t>(size)) != size)
          throw ENodeIconError("icon read short");
        image = ToImage(ReadIconBitmap(bytes));
      } catch (const std::exception&) {
        damaged = true;
        // With the second of three records damaged, the third still lands at index 361 + 2 = 363.
        image = FList.Image(0);
      }
      FList.Append(image);
    }
  } catch (const std::exception&) {
    damaged = true;
  }
  if (damaged) Show(24);
  Changed();
}

void TNodeIcons::DeleteUserIcon(bool All) {
  if (!Writable()) return;
  try {
    if (All) {
      FIcons.Close();
      try {
        FIcons.EmptyTable();
      } catch (...) {
        // If emptying fails, the table is opened again and the list keeps its icons, since
        // RemoveUserIcons is skipped.
        FIcons.Open();
        throw;
      }
      FIcons.Open();
      FList.RemoveUserIcons();
    } else {
      FIcons.Last();
      // Delete needs a record to work on; RemoveLast handles a list without custom icons itself.
      if (FIcons.GetRecordCount() > 0) FIcons.Delete();
      FList.RemoveLast();
    }
  } catch (const std::exception&) {
    if (FHooks.DatabaseFailed) FHooks.DatabaseFailed();
  }
  Flush();
  Changed();
}

void TNodeIcons::ClearUserIcons() {
  FList.RemoveUserIcons();
  Changed();
}

}  // namespace qbx
