// AttachmentStore: the records of "attach" and the "Att" flags of "data".
#include "app/notebase/AttachmentStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include "app/notebase/NoteBaseTables.h"
#include "engine/dataset/KDRDataSetBLOBStream.h"
#include "engine/dataset/KDRTable.h"
#include "platform/DateTime.h"

namespace qbx {
namespace {

namespace fs = std::filesystem;

// Copies files into and out of BLOB records in chunks and keeps their name, time and rights in the
// fields beside them. Calls that take an Idx go through Locate, which opens the table when needed
// and leaves its cursor on the record the next steps use. SetAtt keeps the note's flag in step:
// Add calls it once the record is posted, Delete once the owner has no record left. Read leaves
// the attachment table's cursor at the end, while lookups in the notes' table restore theirs.
constexpr int32_t CopyChunk = 1 << 16;
// Milliseconds of a day, as the table's dates count them.
constexpr double MSecsPerDay = 86400000.0;

std::string Utf8(const QString& Text) { return Text.toUtf8().toStdString(); }

// A missing column and a null value both read as empty text, so callers can pass the result of
// FindField unchecked.
QString WideField(const plat::TField* Field) {
  if (!Field || Field->IsNull()) return {};
  return QString::fromStdU16String(Field->GetAsWideString());
}

double DateField(const plat::TField* Field) { return Field && !Field->IsNull() ? Field->GetAsDateTime() : 0; }

// The compressed size behind the BLOB field Data of Table's current record.
int64_t PackedSize(kdr::TKDRTable& Table) {
  auto stream = Table.CreateBlobStream(Table.FieldByName("Data"), plat::TBlobStreamMode::bmRead);
  // Only the engine's own BLOB stream reports a compressed size; another kind of stream gives 0.
  auto* blob = dynamic_cast<kdr::TKDRBLOBStream*>(stream.get());
  return blob ? blob->GetCompressedSize() : 0;
}

// Opens Path for writing as a new file, replacing what was there (a file,
// also a read-only one, or a link, which is removed and never followed).
int CreateReplacing(const std::string& Path) {
  // O_EXCL makes the open fail when the name exists in whatever form, a dangling link included, so
  // nothing already there is written through.
  int fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0 && errno == EEXIST) {
    struct stat st {};
    // A directory is not removed, so it ends in the exception below. The second open keeps O_EXCL,
    // so a file that appears after the unlink causes a failure and is not overwritten.
    if (::lstat(Path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && ::unlink(Path.c_str()) == 0)
      fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  }
  if (fd < 0) throw std::runtime_error("cannot create " + Path + ": " + std::strerror(errno));
  return fd;
}

}  // namespace

int32_t MaxFieldValue(kdr::TKDRTable& Table, const char* FieldName) {
  TCursorReturn restore(Table);
  int32_t most = 0;
  bool any = false;
  plat::TField* field = Table.FieldByName(FieldName);
  for (Table.First(); !Table.GetEOF(); Table.Next()) {
    if (field->IsNull()) continue;
    const int32_t v = field->GetAsInteger();
    // The flag lets the first value win even when it is below the initial 0: for -5 and -2 the
    // result is -2, not 0.
    if (!any || v > most) most = v;
    any = true;
  }
  return most;
}

// Hidden depends on the name alone, so it is reported even when stat fails; read-only needs a
// successful stat, which follows links.
std::string FileAttribText(const std::string& Path) {
  std::string text = "----";
  struct stat st {};
  if (::stat(Path.c_str(), &st) == 0 && (st.st_mode & S_IWUSR) == 0) text[1] = 'R';
  const std::string name = fs::path(Path).filename().string();
  if (!name.empty() && name[0] == '.') text[2] = 'H';
  return text;
}

void ApplyFileAttrib(const std::string& Path, const std::string& Attrib) {
  // Position 1 alone decides, and a character other than "-" there counts as read-only. Mode 0644
  // then becomes 0444. A file that cannot be examined is left as it is.
  if (Attrib.size() < 2 || Attrib[1] == '-') return;
  struct stat st {};
  if (::stat(Path.c_str(), &st) != 0) return;
  ::chmod(Path.c_str(), st.st_mode & ~(S_IWUSR | S_IWGRP | S_IWOTH) & 07777);
}

QString FormatAttachmentSize(int64_t Size) {
  std::string digits = std::to_string(Size < 0 ? 0 : Size);
  if (digits.size() < 9) digits.insert(0, 9 - digits.size(), ' ');
  std::string out;
  const size_t n = digits.size();
  for (size_t i = 0; i < n; ++i) {
    // A blank goes in wherever the digits still to come form whole groups. 1234567 is first padded
    // to nine characters, gets blanks before positions 3 and 6, and becomes "  1 234 567".
    if (i > 0 && (n - i) % 3 == 0) out += ' ';
    out += digits[i];
  }
  return QString::fromStdString(out);
}

QString SafeAttachmentName(const QString& FName) {
  QString name = FName;
  for (QChar& c : name)
    if (c == u'/' || c == u'\\' || c == QChar(0)) c = u'_';
  // Tested after the replacement: "../victim" is already ".._victim" and gets no prefix, while
  // ".." becomes "_..".
  if (name.isEmpty() || name == "." || name == "..") name.prepend(u'_');
  return name;
}

double FileTimeToDateTime(const std::string& Path) {
  const QDateTime t = QFileInfo(QString::fromStdString(Path)).lastModified();
  if (!t.isValid()) return 0;
  // Whole days plus the fraction of the day gone by: noon on 1900-01-01 gives 2.5.
  return static_cast<double>(QDate(1899, 12, 30).daysTo(t.date())) + t.time().msecsSinceStartOfDay() / MSecsPerDay;
}

bool SetFileTimeFromDateTime(const std::string& Path, double Value) {
  int32_t y, mo, d, h, mi, s, ms;
  // A value the decoders refuse gives false instead of an exception, and the file is not touched.
  try {
    plat::DecodeDate(Value, y, mo, d);
    plat::DecodeTime(Value, h, mi, s, ms);
  } catch (const std::exception&) {
    return false;
  }
  const QDateTime t(QDate(y, mo, d), QTime(h, mi, s, ms));
  QFile f(QString::fromStdString(Path));
  // ExistingOnly keeps a missing file from being created, and ReadWrite opens without truncating,
  // so the contents stay.
  if (!f.open(QIODevice::ReadWrite | QIODevice::ExistingOnly)) {
    // A read-only file: its rights are lent for the stamp and given back.
    struct stat st {};
    if (::stat(Path.c_str(), &st) != 0 || ::chmod(Path.c_str(), (st.st_mode | S_IWUSR) & 07777) != 0) return false;
    const bool opened = f.open(QIODevice::ReadWrite | QIODevice::ExistingOnly);
    const bool set = opened && f.setFileTime(t, QFileDevice::FileModificationTime);
    // Closed before the old rights go back. Changing the rights does not alter the modification
    // time just set.
    f.close();
    ::chmod(Path.c_str(), st.st_mode & 07777);
    return set;
  }
  return f.setFileTime(t, QFileDevice::FileModificationTime);
}

void TAttachmentStore::OpenAttach() {
  if (!FBase.Attach->GetActive()) FBase.Attach->Open();
}

bool TAttachmentStore::HasNoteField() { return FBase.Attach->FindField("Note") != nullptr; }

void TAttachmentStore::Locate(int32_t Idx) {
  OpenAttach();
  // Callers go on to edit, read or delete the current record, so a missing Idx must raise here or
  // they would act on another one.
  if (!FBase.Attach->Locate("Idx", plat::Variant::FromInteger(Idx), 0))
    throw std::runtime_error("no attachment " + std::to_string(Idx));
}

// The name only accompanies the row, so a closed table, a missing note or an exception gives an
// empty name and the attachment is still listed.
QString TAttachmentStore::NodeName(int32_t Tag) {
  kdr::TKDRTable& data = *FBase.Data;
  try {
    if (!data.GetActive() || !data.FindField("Tag")) return {};
    TCursorReturn restore(data);
    if (!data.Locate("Tag", plat::Variant::FromInteger(Tag), 0)) return {};
    return WideField(data.FindField("Name"));
  } catch (const std::exception&) {
    return {};
  }
}

// Reads the record the cursor stands on. Columns fetched with FindField may be absent and then
// leave the row's defaults. Each call also opens a BLOB stream and searches the notes' table, a
// cost Read pays for each row it returns.
TAttachmentRow TAttachmentStore::CurrentRow() {
  kdr::TKDRTable& a = *FBase.Attach;
  TAttachmentRow row;
  row.FName = WideField(a.FindField("FName"));
  if (plat::TField* f = a.FindField("Size"); f && !f->IsNull()) row.Size = f->GetAsLargeInt();
  row.PackedSize = PackedSize(a);
  if (plat::TField* f = a.FindField("Attrib"); f && !f->IsNull()) row.Attrib = f->GetAsString();
  row.Date = DateField(a.FindField("Date"));
  row.DateAdd = DateField(a.FindField("DateAdd"));
  row.Owner = a.FieldByName("Owner")->GetAsInteger();
  row.Idx = a.FieldByName("Idx")->GetAsInteger();
  row.Note = WideField(a.FindField("Note"));
  row.NodeName = NodeName(row.Owner);
  return row;
}

std::vector<TAttachmentRow> TAttachmentStore::Read(int32_t Key, bool All) {
  OpenAttach();
  kdr::TKDRTable& a = *FBase.Attach;
  std::vector<TAttachmentRow> rows;
  // A record whose Owner is null matches no Key, not even 0, and appears only with All.
  plat::TField* owner = a.FieldByName("Owner");
  for (a.First(); !a.GetEOF(); a.Next())
    if (All || (!owner->IsNull() && owner->GetAsInteger() == Key)) rows.push_back(CurrentRow());
  return rows;
}

TAttachmentRow TAttachmentStore::Add(const std::string& FileName, int32_t Owner) {
  std::error_code ec;
  // The file is checked and opened before Append, so a missing file or a folder leaves no record
  // behind.
  if (!fs::is_regular_file(FileName, ec)) throw std::runtime_error("no file " + FileName);
  std::ifstream in(FileName, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + FileName);
  OpenAttach();
  kdr::TKDRTable& a = *FBase.Attach;
  // Computed before Append, because the search moves the cursor. With 3 as the largest number the
  // new one is 4; a deleted number comes back only if it was above all those left.
  const int32_t idx = MaxFieldValue(a, "Idx") + 1;
  a.Append();
  PostOrCancel(a, [&](kdr::TKDRTable&) {
    a.FieldByName("Idx")->SetAsInteger(idx);
    a.FieldByName("Owner")->SetAsInteger(Owner);
    a.FieldByName("FName")->SetAsWideString(QString::fromStdString(fs::path(FileName).filename().string()).toStdU16String());
    a.FieldByName("Attrib")->SetAsString(FileAttribText(FileName));
    a.FieldByName("Date")->SetAsDateTime(FileTimeToDateTime(FileName));
    a.FieldByName("DateAdd")->SetAsDateTime(plat::Now());
    if (plat::TField* note = a.FindField("Note"))
      note->SetAsWideString(QString::fromStdString(fs::absolute(FileName, ec).string()).toStdU16String());
    int64_t size = 0;
    {
      auto stream = a.CreateBlobStream(a.FieldByName("Data"), plat::TBlobStreamMode::bmWrite);
      std::vector<char> buffer(CopyChunk);
      // The last read comes up short and ends the loop, yet its bytes still count: a file of
      // 70,000 bytes arrives as 65,536 and 4,464. An empty file writes nothing and gets Size 0.
      while (in) {
        in.read(buffer.data(), CopyChunk);
        const auto got = static_cast<int32_t>(in.gcount());
        if (got > 0 && stream->Write(buffer.data(), got) != got) throw std::runtime_error("attachment written short");
        size += got;
      }
      // The end of the file also stops the loop, so only bad() tells a read error from a normal
      // finish. Throwing here abandons the append.
      if (in.bad()) throw std::runtime_error("cannot read " + FileName);
      if (auto* blob = dynamic_cast<kdr::TKDRBLOBStream*>(stream.get())) blob->Close();
    }
    a.FieldByName("Size")->SetAsLargeInt(size);
  });
  // Set only after the record is posted, so a failed add leaves the note's flag alone.
  SetAtt(Owner, true);
  TAttachmentRow row = CurrentRow();
  return row;
}

void TAttachmentStore::SetAtt(int32_t Owner, bool On) {
  kdr::TKDRTable& data = *FBase.Data;
  // A missing column or an unknown note is passed over silently, so an attachment can be stored
  // for an Owner that no note has.
  if (!data.FindField("Att") || !data.FindField("Tag")) return;
  TCursorReturn restore(data);
  if (!data.Locate("Tag", plat::Variant::FromInteger(Owner), 0)) return;
  plat::TField* att = data.FieldByName("Att");
  // Avoids a needless edit when the flag already has the value. A null flag is written even for
  // false.
  if (!att->IsNull() && att->GetAsBoolean() == On) return;
  EditAndPost(data, [&](kdr::TKDRTable&) { att->SetAsBoolean(On); });
}

std::string TAttachmentStore::Extract(int32_t Idx, const std::string& Folder) {
  Locate(Idx);
  kdr::TKDRTable& a = *FBase.Attach;
  const TAttachmentRow row = CurrentRow();
  const std::string path = (fs::path(Folder) / Utf8(SafeAttachmentName(row.FName))).string();
  const int fd = CreateReplacing(path);
  // An error is held back, not thrown at once, so that the descriptor is closed and the stamp and
  // attributes are applied before the caller hears of it.
  std::exception_ptr failure;
  try {
    auto stream = a.CreateBlobStream(a.FieldByName("Data"), plat::TBlobStreamMode::bmRead);
    std::vector<char> buffer(CopyChunk);
    for (;;) {
      const int32_t got = stream->Read(buffer.data(), CopyChunk);
      if (got <= 0) break;
      for (int32_t done = 0; done < got;) {
        // write may take fewer bytes than asked, so the loop goes on from the first byte not yet
        // written.
        const ssize_t w = ::write(fd, buffer.data() + done, static_cast<size_t>(got - done));
        if (w <= 0) throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
        done += static_cast<int32_t>(w);
      }
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // Closed before the stamp is set, as a later write would change the time again. A failing close
  // can be the first sign of lost data, but it does not replace an earlier error.
  if (::close(fd) != 0 && !failure)
    failure = std::make_exception_ptr(std::runtime_error("cannot write " + path + ": " + std::strerror(errno)));
  // The stamp and the attributes, whatever happened to the copy.
  SetFileTimeFromDateTime(path, row.Date);
  ApplyFileAttrib(path, row.Attrib);
  if (failure) std::rethrow_exception(failure);
  return path;
}

// The name is stored as given, separators included; Extract makes it fit for a file name.
void TAttachmentStore::Rename(int32_t Idx, const QString& Name) {
  Locate(Idx);
  kdr::TKDRTable& a = *FBase.Attach;
  EditAndPost(a, [&](kdr::TKDRTable&) { a.FieldByName("FName")->SetAsWideString(Name.toStdU16String()); });
}

void TAttachmentStore::SetNote(int32_t Idx, const QString& Text) {
  // Comes before the test for the column, so an unknown Idx raises even in a table without "Note".
  Locate(Idx);
  kdr::TKDRTable& a = *FBase.Attach;
  plat::TField* note = a.FindField("Note");
  if (!note) return;
  EditAndPost(a, [&](kdr::TKDRTable&) { note->SetAsWideString(Text.toStdU16String()); });
}

void TAttachmentStore::Delete(int32_t Idx) {
  Locate(Idx);
  kdr::TKDRTable& a = *FBase.Attach;
  // Read before Delete, after which this record is gone and the cursor no longer stands on it.
  const int32_t owner = a.FieldByName("Owner")->GetAsInteger();
  a.Delete();
  {
    // Finding one more record of the owner is enough to keep the flag. The block ends before
    // SetAtt, so the cursor is already restored by then.
    TCursorReturn restore(a);
    if (a.Locate("Owner", plat::Variant::FromInteger(owner), 0)) return;
  }
  SetAtt(owner, false);
}

}  // namespace qbx
