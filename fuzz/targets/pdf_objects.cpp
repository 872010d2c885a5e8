// Fuzz target: the PDF object reader over arbitrary bytes. A file either
// reads or raises TPdfError; one that reads has its page tree walked, its
// encryption dictionary opened with the empty password, and is written
// again: that file reads, and writes the same bytes once more.
//
// Input layout: the file's bytes.
#include "FuzzTarget.h"
#include "platform/pdf/PdfObjects.h"
#include "platform/pdf/PdfSecurity.h"

using namespace plat::pdf;
using qbxfuzz::Check;

// The parse, the page walk and the decryption may end in TPdfError. No try surrounds WritePdf or
// the last ParsePdf, so an error thrown there escapes the target.
QBX_FUZZ_TARGET() {
  const std::string_view bytes(reinterpret_cast<const char*>(Data), Size);
  TPdfFile file;
  try {
    file = ParsePdf(bytes);
  } catch (const TPdfError&) {
    return 0;
  }
  try {
    // The numbers are thrown away; the call is made for the walk. A broken page tree doesn't end
    // the run, as such a file must still survive writing.
    file.PageNumbers();
  } catch (const TPdfError&) {
  }
  if (const TPdfObject* dict = file.Resolve(file.Trailer.Get("Encrypt"))) {
    try {
      bool owner = false;
      // A result that tests false skips the decryption. The decrypted title is dropped, so the
      // file is written below with its strings as parsed.
      if (auto s = TPdfSecurity::Open(*dict, "", owner)) {
        if (const TPdfObject* info = file.Info())
          if (const TPdfObject* title = info->Get("Title")) s->Decrypt(title->Text);
      }
    } catch (const TPdfError&) {
    }
  }
  const std::string once = WritePdf(file);
  TPdfFile again;
  try {
    again = ParsePdf(once);
  } catch (const TPdfError&) {
    Check(false, "a written file reads back");
  }
  const std::string twice = WritePdf(again);
  // The first write isn't compared with the second, so it may still normalise the input; from the
  // second on, the bytes must stay fixed.
  Check(WritePdf(ParsePdf(twice)) == twice, "a file read back writes the same bytes");
  return 0;
}

QBX_FUZZ_SEEDS(pdf_objects) {
  auto text = [](const std::string& S) { return qbxfuzz::Bytes(S.begin(), S.end()); };
  TPdfFile f;
  TPdfObject catalog = TPdfObject::MakeDict();
  catalog.Set("Type", TPdfObject::MakeName("Catalog"));
  catalog.Set("Pages", TPdfObject::MakeRef(2));
  // Objects are keyed by the number MakeRef names: 1 catalog, 2 pages, 3 page, 4 contents, 5 info,
  // and 6 for the later encryption dictionary.
  f.Objects[1].Value = catalog;
  TPdfObject pages = TPdfObject::MakeDict();
  pages.Set("Type", TPdfObject::MakeName("Pages"));
  pages.Set("Kids", TPdfObject::MakeArray({TPdfObject::MakeRef(3)}));
  f.Objects[2].Value = pages;
  TPdfObject page = TPdfObject::MakeDict();
  page.Set("Type", TPdfObject::MakeName("Page"));
  page.Set("MediaBox", TPdfObject::MakeArray({TPdfObject::MakeInt(0), TPdfObject::MakeInt(0),
                                             TPdfObject::MakeReal(595.5), TPdfObject::MakeInt(842)}));
  page.Set("Contents", TPdfObject::MakeRef(4));
  f.Objects[3].Value = page;
  f.Objects[4].HasStream = true;
  f.Objects[4].Value = TPdfObject::MakeDict();
  f.Objects[4].Stream = "BT /F1 12 Tf (Hello) Tj ET";
  TPdfObject info = TPdfObject::MakeDict();
  // Parentheses delimit PDF literal strings and Cyrillic needs more than Latin text encoding, so
  // the title tries both.
  info.Set("Title", TPdfObject::MakeString(PdfTextString("Заметки (1)")));
  f.Objects[5].Value = info;
  f.Trailer.Set("Root", TPdfObject::MakeRef(1));
  f.Trailer.Set("Info", TPdfObject::MakeRef(5));
  Seeds.Add("plain", text(WritePdf(f)));

  const TPdfSecurity s = TPdfSecurity::Create("", "owner", pdfPrint);
  f.Objects[6].Value = s.Dictionary();
  f.Trailer.Set("Encrypt", TPdfObject::MakeRef(6));
  // The final 6 matches the encryption dictionary's object number, since PDF keeps that
  // dictionary's own strings unencrypted.
  Seeds.Add("encrypted", text(WritePdf(f, [&s](int32_t, int32_t, std::string_view P) { return s.Encrypt(P); }, 6)));
  // Spellings another writer may use: \051 is ")", a backslash before a line break joins lines,
  // <41 42 4> pads to 41 42 40, and A#20B is "A B". The stream's length, 3, sits in a later
  // object, and the xref table lists one of six entries.
  Seeds.Add("other-writer",
            text("%PDF-1.4\n1 0 obj <</Type/Catalog/Pages 2 0 R/A[1 2.5 (x\\051\\\ny) <41 42 4>]/N /A#20B>> endobj\n"
                 "2 0 obj <</Type /Pages /Kids [3 0 R] /Count 1>> endobj\n3 0 obj <</Type /Page>> endobj\n"
                 "4 0 obj <</Length 5 0 R>>\nstream\r\nabc\r\nendstream endobj\n5 0 obj 3 endobj\n"
                 "xref\n0 6\n0000000000 65535 f \ntrailer <</Root 1 0 R /Size 6>>\nstartxref\n0\n%%EOF\n"));
}
