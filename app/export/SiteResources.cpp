// SiteResources: the start page, the tree script and the connector pictures
// of the exported HTML site.
#include "app/export/SiteResources.h"

#include <cstdio>
#include <filesystem>

#include "app/export/ExportText.h"

namespace qbx {

namespace {

// Returns the fixed files of an exported site by resource name, either as in-memory bytes or
// written to disk. The page and the script are stored text copied out as they stand, while a
// picture is computed on each request: its name selects a set of parts, Connector draws them into
// a pixel grid, and EncodeTwoColorGif packs the grid into a file image. SaveResourceToFile goes
// through the same lookup, so both routes yield the same bytes. No mutable state is shared between
// calls, and the calls may come in any order.
const char* const kHomeHtml =
    "<html>\r\n"
    "<head>\r\n"
    "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">\r\n"
    "<title>Vorn Quillbox</title>\r\n"
    "<style type=\"text/css\">\r\n"
    ".style1 { font-family: Geneva, Arial, Helvetica, sans-serif; font-size: 14px; font-weight: bold; color: #000000; }\r\n"
    ".style2 { font-size: 10px; }\r\n"
    "</style>\r\n"
    "</head>\r\n"
    "<body>\r\n"
    "<div align=\"center\">\r\n"
    "<p>&nbsp;</p>\r\n"
    "<p class=\"style1\">Created by Vorn Quillbox</p>\r\n"
    "<p class=\"style1\"><span class=\"style2\"><a href=\"https://quillbox.example.org/\" "
    "target=\"_blank\">quillbox.example.org</a></span></p>\r\n"
    "</div>\r\n"
    "</body>\r\n"
    "</html>\r\n";

// The tree script. The export rewrites the six appearance lines among the
// first 14 lines; no other of those lines names them.
const char* const kScript = R"JS(// treeview.js: the tree of notes in the frame "navFrame".
function InitTreeView()
{
   bgColour = '#FFFFFF';
   lColour = '#000000';
   alColour = '#000000';
   vlColour = '#000000';
   tColour = '#000000';
   TreeViewFontSize = '8pt';
   TreeViewBackground = '';
   TreeViewFont = 'MS Sans Serif,Arial,Helvetica';
   LineWidth = 19;
   LineHeight = 16;
   PictureFolder = 'treeview/';
   BlankImage = 'tv-blank.gif';
   ClosedCont = 'tv-closed-cont.gif';
   ClosedEnd = 'tv-closed-end.gif';
   LineImage = 'tv-line.gif';
   LinkCont = 'tv-link-cont.gif';
   LinkEnd = 'tv-link-end.gif';
   OpenCont = 'tv-open-cont.gif';
   OpenEnd = 'tv-open-end.gif';
   DefaultTarget = 'mainFrame';
   TreeViewData = new Collection();
}

// A list indexed from 1.
function Collection()
{
   this.length = 0;
   this.add = function(item) { this.length++; this[this.length] = item; };
}

// state: -1 no children, 0 collapsed, 1 expanded.
function Node(id, parent, iconClosed, iconOpen, state, name, url, target, width, height)
{
   this.id = id;
   this.parent = parent;
   this.iconClosed = iconClosed;
   this.iconOpen = iconOpen;
   this.state = state;
   this.name = name;
   this.url = url;
   this.target = target ? target : DefaultTarget;
   this.width = width;
   this.height = height;
}

function childrenOf(id)
{
   var out = [];
   for (var i = 1; i <= TreeViewData.length; i++)
      if (TreeViewData[i].parent == id) out.push(TreeViewData[i]);
   return out;
}

function picture(doc, name, width, height)
{
   var img = doc.createElement('img');
   img.src = PictureFolder + name;
   img.width = width;
   img.height = height;
   img.border = 0;
   img.style.verticalAlign = 'middle';
   return img;
}

// The entry's name as text, a link to its page when it has one. Names are
// text nodes: nothing in a name is read as markup.
function entryName(doc, node, bold)
{
   var holder = doc.createTextNode(node.name);
   if (node.url != '') {
      var a = doc.createElement('a');
      a.href = node.url;
      a.target = node.target;
      a.appendChild(holder);
      holder = a;
   }
   if (bold) {
      var b = doc.createElement('b');
      b.appendChild(holder);
      holder = b;
   }
   return holder;
}

function makeToggle(id)
{
   return function() { toggle(id); return false; };
}

// lead: for each ancestor level, whether a line runs on below it.
function drawEntries(doc, parentId, lead)
{
   var children = childrenOf(parentId);
   for (var k = 0; k < children.length; k++) {
      var node = children[k];
      var last = k == children.length - 1;
      var line = doc.createElement('div');
      line.className = 'entry';
      for (var j = 0; j < lead.length; j++)
         line.appendChild(picture(doc, lead[j] ? LineImage : BlankImage, LineWidth, LineHeight));
      var connector;
      if (node.state == -1) connector = last ? LinkEnd : LinkCont;
      else if (node.state == 0) connector = last ? ClosedEnd : ClosedCont;
      else connector = last ? OpenEnd : OpenCont;
      var c = picture(doc, connector, LineWidth, LineHeight);
      if (node.state != -1) {
         c.style.cursor = 'pointer';
         c.onclick = makeToggle(node.id);
      }
      line.appendChild(c);
      line.appendChild(picture(doc, node.state == 1 ? node.iconOpen : node.iconClosed, node.width, node.height));
      line.appendChild(doc.createTextNode(' '));
      line.appendChild(entryName(doc, node, false));
      doc.body.appendChild(line);
      if (node.state == 1) drawEntries(doc, node.id, lead.concat([!last]));
   }
}

function drawTreeView()
{
   var doc = window.frames['navFrame'].document;
   doc.open();
   doc.write('<html><head><style type="text/css">' +
      'body { background-color: ' + bgColour + ';' +
      (TreeViewBackground != '' ? ' background-image: url(' + TreeViewBackground + ');' : '') + ' margin: 4px; }' +
      ' div.entry { font-family: ' + TreeViewFont + '; font-size: ' + TreeViewFontSize + '; color: ' + tColour +
      '; white-space: nowrap; height: ' + LineHeight + 'px; }' +
      ' a { text-decoration: none; } a:link { color: ' + lColour + '; } a:visited { color: ' + vlColour + '; }' +
      ' a:active { color: ' + alColour + '; } a:hover { text-decoration: underline; }' +
      '</style></head><body></body></html>');
   doc.close();
   if (TreeViewData.length < 1) return;
   var root = TreeViewData[1];
   var line = doc.createElement('div');
   line.className = 'entry';
   line.appendChild(picture(doc, root.iconOpen, root.width, root.height));
   line.appendChild(doc.createTextNode(' '));
   line.appendChild(entryName(doc, root, true));
   doc.body.appendChild(line);
   drawEntries(doc, root.id, []);
}

function toggle(id)
{
   for (var i = 1; i <= TreeViewData.length; i++) {
      var node = TreeViewData[i];
      if (node.id == id && node.state != -1) node.state = node.state == 1 ? 0 : 1;
   }
   setTimeout(drawTreeView, 100);
}
)JS";

// The size equals LineWidth and LineHeight in the tree script, which sets these on each img it
// creates; if they differ, the browser scales the picture. The middle is column 9 of 0 to 18, and
// row 8 of 0 to 15.
constexpr int kWidth = 19, kHeight = 16, kMidX = 9, kMidY = 8;

// Each part is a bit of its own, so a picture is an OR of parts: 1 + 4 = 5 is a line from the top
// that turns right.
enum TPart : unsigned { pUp = 1, pDown = 2, pRight = 4, pPlus = 8, pMinus = 16 };

// A connector picture from its parts: the line up to the middle, on down,
// the branch to the right, a box with a plus or a minus.
std::vector<uint8_t> Connector(unsigned Parts) {
  // Pixels left at 0 take the first palette entry, white, so the background is opaque and not
  // transparent.
  std::vector<uint8_t> px(static_cast<size_t>(kWidth * kHeight), 0);
  auto set = [&](int X, int Y, uint8_t V) { px[static_cast<size_t>(Y * kWidth + X)] = V; };
  // The upper line covers rows 0 to 8 and the lower one rows 8 to 15. Reaching both edges is what
  // lets the lines of pictures stacked without a gap join up.
  if (Parts & pUp)
    for (int y = 0; y <= kMidY; ++y) set(kMidX, y, 1);
  if (Parts & pDown)
    for (int y = kMidY; y < kHeight; ++y) set(kMidX, y, 1);
  if (Parts & pRight)
    for (int x = kMidX; x < kWidth; ++x) set(x, kMidY, 1);
  // The box must come after the lines: it spans columns 5 to 13 and rows 4 to 12, and its zeros
  // wipe out the line pixels inside the frame. Drawn earlier, a minus would be crossed by the
  // vertical line and look like a plus.
  if (Parts & (pPlus | pMinus)) {
    for (int y = kMidY - 4; y <= kMidY + 4; ++y)
      for (int x = kMidX - 4; x <= kMidX + 4; ++x)
        set(x, y, (x == kMidX - 4 || x == kMidX + 4 || y == kMidY - 4 || y == kMidY + 4) ? 1 : 0);
    // The bar, columns 7 to 11, serves both signs; a plus only adds the upright, rows 6 to 10.
    // With both bits set the result is a plus.
    for (int x = kMidX - 2; x <= kMidX + 2; ++x) set(x, kMidY, 1);
    if (Parts & pPlus)
      for (int y = kMidY - 2; y <= kMidY + 2; ++y) set(kMidX, y, 1);
  }
  return px;
}

// LSB-first bit packing of the LZW codes.
class TBitWriter {
public:
  // Code must fit in Bits, since higher bits would be ORed into the code that follows. Example: 4,
  // 0 and 1 at 3 bits each give 4 + 0 + 64 = 68, so byte 0x44 goes out and one zero bit waits for
  // the next call.
  void Put(unsigned Code, int Bits) {
    FAccu |= static_cast<uint32_t>(Code) << FCount;
    FCount += Bits;
    while (FCount >= 8) {
      FBytes.push_back(static_cast<char>(FAccu & 0xFF));
      FAccu >>= 8;
      FCount -= 8;
    }
  }
  // Pads the last partial byte with zero bits and hands the bytes over. Call it once, after the
  // last Put.
  std::string Finish() {
    if (FCount > 0) FBytes.push_back(static_cast<char>(FAccu & 0xFF));
    FAccu = 0;
    FCount = 0;
    return std::move(FBytes);
  }

private:
  // Bits not yet written, the oldest lowest. At most 7 remain between calls, so a 12-bit code
  // makes 19 and fits easily.
  uint32_t FAccu = 0;
  int FCount = 0;
  std::string FBytes;
};

// Low byte first, as GIF stores its numbers: 300 becomes 0x2C 0x01. Bits above the lowest 16 are
// dropped.
void PutLe16(std::string& Out, int V) {
  Out.push_back(static_cast<char>(V & 0xFF));
  Out.push_back(static_cast<char>((V >> 8) & 0xFF));
}

}  // namespace

// Writes header, palette, image descriptor, compressed pixels and trailer in the order the format
// fixes. Pixels is read row by row from the top left; missing entries count as 0 (white), and
// surplus ones are ignored.
std::string EncodeTwoColorGif(int Width, int Height, const std::vector<uint8_t>& Pixels) {
  std::string out = "GIF89a";
  PutLe16(out, Width);
  PutLe16(out, Height);
  out.push_back(static_cast<char>(0x80));  // a global table of 2 entries, 1 bit a pixel
  out.push_back(0);                        // background colour index
  out.push_back(0);                        // no aspect ratio
  // The explicit length is needed because the black entry consists of zero bytes, at which a plain
  // C string would end.
  out.append("\xFF\xFF\xFF\x00\x00\x00", 6);
  out.push_back(',');
  PutLe16(out, 0);
  PutLe16(out, 0);
  PutLe16(out, Width);
  PutLe16(out, Height);
  out.push_back(0);  // no local table, not interlaced
  // Literal codes only; the decoder's table grows by one entry a code after
  // the first, its code size with it, so a clear code comes first and again
  // before the table would outgrow 12 bits.
  constexpr unsigned kMinCodeSize = 2, kClear = 4, kEnd = 5, kFirstFree = 6;
  // GIF requires at least 2 here even for one-bit pixels. Codes 0 to 3 are thus literals, 4 and 5
  // are clear and end, and codes start out 3 bits wide.
  out.push_back(static_cast<char>(kMinCodeSize));
  TBitWriter bits;
  int size = kMinCodeSize + 1;
  unsigned next = kFirstFree;
  bool first = true;
  bits.Put(kClear, size);
  for (size_t i = 0; i < static_cast<size_t>(Width * Height); ++i) {
    // A pixel's palette index is its literal code, so no string table has to be kept; only the
    // decoder's entry count is tracked, in next.
    bits.Put(i < Pixels.size() ? (Pixels[i] & 1u) : 0u, size);
    // The first code after a clear has no predecessor to pair with, so the decoder adds no entry
    // for it. Counting it would widen the codes one pixel too early. As it is, three pixels go out
    // at 3 bits, next reaches 8, and the fourth uses 4 bits.
    if (first) {
      first = false;
    } else if (++next == (1u << size) && size < 12) {
      ++size;
    }
    if (next >= 4000) {
      // The clear code still uses the old width, because the decoder returns to 3 bits only after
      // reading it. A 19 by 16 picture stops at next = 309 and never gets here.
      bits.Put(kClear, size);
      size = kMinCodeSize + 1;
      next = kFirstFree;
      first = true;
    }
  }
  bits.Put(kEnd, size);
  const std::string data = bits.Finish();
  // Image data travels in blocks of up to 255 bytes, each led by its length. A connector picture
  // packs into 285 bytes, hence one block of 255 and one of 30.
  for (size_t at = 0; at < data.size(); at += 255) {
    const size_t n = std::min<size_t>(255, data.size() - at);
    out.push_back(static_cast<char>(n));
    out.append(data, at, n);
  }
  out.push_back(0);    // the end of the image's data
  out.push_back(';');  // the end of the file
  return out;
}

// Names must match exactly, case included; "GIF0", "GIF9" and "GIF10" yield nothing.
std::optional<std::string> SiteResource(const std::string& Name) {
  if (Name == "HOMEHTML") return std::string(kHomeHtml);
  if (Name == "SCRIPT") return std::string(kScript);
  // The order is the contract: entry 0 belongs to "GIF1", entry 7 to "GIF8". Moving a row would
  // put the wrong picture under a name, e.g. "GIF3" takes entry 2, a plus box with no line below
  // it.
  static const unsigned kParts[8] = {0,
                                     pUp | pDown | pRight | pPlus,
                                     pUp | pRight | pPlus,
                                     pUp | pDown,
                                     pUp | pDown | pRight,
                                     pUp | pRight,
                                     pUp | pDown | pRight | pMinus,
                                     pUp | pRight | pMinus};
  if (Name.size() == 4 && Name.compare(0, 3, "GIF") == 0 && Name[3] >= '1' && Name[3] <= '8')
    return EncodeTwoColorGif(kWidth, kHeight, Connector(kParts[Name[3] - '1']));
  return std::nullopt;
}

bool SaveResourceToFile(const std::string& Name, const std::string& FileName) {
  // The lookup precedes any file access, so an unknown name leaves an existing file untouched.
  const std::optional<std::string> bytes = SiteResource(Name);
  if (!bytes) return false;
  try {
    std::error_code ec;
    // With the error code passed in, a file that does not exist yet is no failure; ec is not
    // examined, and the outcome rests on the write.
    std::filesystem::remove(FileName, ec);
    WriteFileBytes(FileName, *bytes);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace qbx
