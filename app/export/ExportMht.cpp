// ExportMht: the single-file web archive of a note (layout in ExportMht.h).
#include "app/export/ExportMht.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include "app/export/ExportCommon.h"
#include "app/export/ExportHtml.h"
#include "platform/SysUtils.h"

namespace qbx {

namespace {

// Turns a note into one MIME text in two passes. The HTML writer runs first and hands over
// pictures through a callback, which converts them, collects them and returns the "cid:" reference
// for the page. The headers, the encoded page and the collected pictures are then written in that
// order. The boundary contains "_", which the Base64 alphabet lacks, so no encoded line can be
// mistaken for a delimiter.
constexpr char kBoundary[] = "----=_BOUNDARY_LINE_";
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

std::string MimeBase64(const uint8_t* Data, size_t Size) {
  std::string out;
  // A full line takes 76 characters plus CR LF, hence 78 per 57 bytes; the 80 covers a partial
  // last line. For 58 bytes this reserves 158 and 82 are used.
  out.reserve(Size / 57 * 78 + 80);
  // 57 is a multiple of 3, so padding can occur only at the end of the last line.
  for (size_t line = 0; line < Size; line += 57) {
    if (line > 0) out += "\r\n";
    const size_t end = std::min(Size, line + 57);
    for (size_t i = line; i < end; i += 3) {
      const size_t n = std::min<size_t>(3, end - i);
      // Up to three bytes fill 24 bits from the top, and missing ones stay zero. "M" (0x4D) gives
      // the indexes 19 and 16, so "TQ", then "==".
      uint32_t v = static_cast<uint32_t>(Data[i]) << 16;
      if (n > 1) v |= static_cast<uint32_t>(Data[i + 1]) << 8;
      if (n > 2) v |= Data[i + 2];
      out += kAlphabet[(v >> 18) & 63];
      out += kAlphabet[(v >> 12) & 63];
      out += n > 1 ? kAlphabet[(v >> 6) & 63] : '=';
      out += n > 2 ? kAlphabet[v & 63] : '=';
    }
  }
  return out;
}

TMhtPicture MhtPicture(const TNotePicture& Picture, int32_t No) {
  const std::string ext = PictureExtension(Picture);
  TMhtPicture out;
  if (ext == "jpg" || ext == "png" || ext == "gif" || ext == "wmf" || ext == "emf") {
    out.ContentType = ext == "jpg" ? "image/jpeg" : ext == "png" ? "image/png" : ext == "gif" ? "image/gif"
                                                                                         : "application/octet-stream";
    out.Bytes = Picture.Bytes;
  } else {
    // Drawn into a JPEG, on white where the picture is transparent.
    QImage image;
    // The length is capped before the cast because loadFromData takes an int.
    if (!image.loadFromData(Picture.Bytes.data(), static_cast<int>(std::min<size_t>(Picture.Bytes.size(), INT32_MAX))))
      throw plat::Exception("Unknown graphic format");
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    // The painter is a temporary that ends with this statement, so painting on flat has finished
    // before it is saved.
    QPainter(&flat).drawImage(0, 0, image);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    if (!flat.save(&buffer, "JPG")) throw plat::Exception("Unknown graphic format");
    out.Bytes.assign(jpeg.begin(), jpeg.end());
    out.ContentType = "image/jpeg";
  }
  // The name follows the stored format rather than the source: a converted bitmap becomes "jpg",
  // while a metafile keeps its own extension.
  const std::string stored = out.ContentType == "image/jpeg" ? "jpg" : ext;
  out.Name = "image" + std::to_string(No) + "." + stored;
  return out;
}

std::string WriteMht(const TNoteDocument& Doc, const std::string& Title, const QPalette& Palette) {
  std::vector<TMhtPicture> pictures;
  THtmlOptions options;
  options.Styles = true;
  options.Title = Title;
  options.OnSavePicture = [&](const TNotePicture& Picture) {
    // The number is taken before the push, so the first picture gets 1.
    pictures.push_back(MhtPicture(Picture, static_cast<int32_t>(pictures.size()) + 1));
    return "cid:" + pictures.back().Name;
  };
  // This call fills pictures through the callback, so it must come before the loop that writes
  // their parts.
  const std::string html = WriteHtml(Doc, options, Palette).Html;
  const std::string boundary = kBoundary;
  std::string o;
  auto line = [&o](const std::string& Text) { o += Text + "\r\n"; };
  line("From: <Created by Vorn Quillbox>");
  // A line break in the name would end the header line and start another.
  std::string subject = Title;
  for (char& c : subject)
    if (c == '\r' || c == '\n') c = ' ';
  line("Subject: " + subject);
  line("MIME-Version: 1.0");
  line("Content-Type: multipart/alternative;");
  line("\tboundary=\"" + boundary + "\"");
  line("X-Unsent: 1");
  // The empty line ends the message headers; the same holds for the empty line after the headers
  // of a part.
  line("");
  line("This is a multi-part message in MIME format.");
  line("");
  line("--" + boundary);
  line("Content-Type: text/html;");
  line("\tcharset=\"utf-8\"");
  line("Content-Transfer-Encoding: base64");
  line("");
  // MimeBase64 leaves its last line open, and line() supplies the missing CR LF.
  line(MimeBase64(html));
  for (const TMhtPicture& p : pictures) {
    line("");
    line("--" + boundary);
    line("Content-Type: " + p.ContentType);
    line("\tName=\"" + p.Name + "\"");
    line("Content-Transfer-Encoding: base64");
    // The name stands here without "cid:", and must equal the text after that prefix in the page
    // for the picture to be found.
    line("Content-ID: <" + p.Name + ">");
    line("");
    line(MimeBase64(p.Bytes.data(), p.Bytes.size()));
  }
  line("");
  line("--" + boundary + "--");
  return o;
}

}  // namespace qbx
