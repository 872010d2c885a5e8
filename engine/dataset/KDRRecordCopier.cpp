// TKDRDataSet::CopyRecords: the one routine that moves every record of one
// dataset into another, field by field. Table import, export and copy, the
// database copies and the table restructure all go through it. It keeps
// going past bad records when asked to, writes a plain-text log of what went
// wrong, and reports progress in steps so that a large table does not spend
// its time in the progress handler.
#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

#include "engine/dataset/KDRDataSet.h"
#include "engine/dataset/KDRFieldCopy.h"
#include "engine/dataset/KDRTable.h"
#include "engine/foundation/KDRExcept.h"

namespace kdr {

namespace {

constexpr const char* kCRLF = "\r\n";
// The progress handler runs at least once every this many records.
constexpr int32_t kMaxProgressStep = 30;

std::string TableNameOf(const plat::TDataSet* DataSet) {
  if (const auto* table = dynamic_cast<const TKDRTable*>(DataSet)) return table->GetTableName();
  return "unknown";
}

// The Source field of field definition Index: the field object at that
// position when every definition has one, else the one of that name.
plat::TField* SourceFieldOf(plat::TDataSet& Source, int32_t Index) {
  plat::TFieldDefs& defs = Source.GetFieldDefs();
  if (Source.GetFieldCount() == defs.GetCount()) return Source.GetFields().GetField(Index);
  return Source.FindField(defs[Index].Name);
}

// The Destination field that receives SourceField. Between two tables with
// MatchByObjectID, the column keeps its identity through its object id: the
// Source's restructure definitions list the new structure in the order the
// Destination was made in, so the entry with the Source column's id gives
// the Destination field's position. Otherwise, or without a match, the
// field of the same name; nil when there is none.
plat::TField* DestinationFieldOf(plat::TDataSet& Source, plat::TDataSet& Destination,
                                 const plat::TField& SourceField, bool MatchByObjectID) {
  auto* sourceTable = dynamic_cast<TKDRTable*>(&Source);
  if (MatchByObjectID && sourceTable != nullptr && dynamic_cast<TKDRTable*>(&Destination) != nullptr) {
    const TKDRAdvFieldDef* own = sourceTable->GetAdvFieldDefs().Find(SourceField.GetFieldName());
    if (own != nullptr && own->GetObjectID() != -1) {
      const TKDRAdvFieldDefs& target = sourceTable->GetRestructureFieldDefs();
      for (int32_t l = 0; l < target.GetCount(); ++l)
        if (target.GetDef(l)->GetObjectID() == own->GetObjectID() && l < Destination.GetFieldCount())
          return Destination.GetFields().GetField(l);
    }
  }
  return Destination.FindField(SourceField.GetFieldName());
}

}  // namespace

bool TKDRDataSet::CopyRecords(plat::TDataSet& Source, plat::TDataSet& Destination, std::string& Log,
                              bool& Continue, bool IgnoreErrors, bool MatchByObjectID,
                              const TKDRProgressEvent& OnProgress, int32_t MinProgress, int32_t MaxProgress) {
  bool result = true;
  const std::string tableName = TableNameOf(this);
  Source.CheckBrowseMode();
  const int32_t range = MaxProgress - MinProgress;
  const int32_t recordsPerStep = range == 0 ? 1 : Source.GetRecordCount() / range + 1;
  const int32_t progressStep = std::max(1, std::min(recordsPerStep, kMaxProgressStep));
  try {
    Source.Refresh();
  } catch (const std::exception&) {
    // A table that cannot be refreshed is copied as it stands.
  }
  const plat::TBookmark bookmark = Source.GetBookmark();

  // Copies the current Source record into a new Destination record.
  auto copyRecord = [&](int32_t RecordNo) {
    Destination.Insert();
    plat::TFieldDefs& defs = Source.GetFieldDefs();
    for (int32_t k = 0; k < defs.GetCount(); ++k) {
      plat::TField* from = SourceFieldOf(Source, k);
      if (from == nullptr) {
        const std::string text = plat::Format(
            "Field type not supported in this version. Please use a newer version or change the data type of "
            "the field. Table name: \"%s\", field name: \"%s\"",
            {TableNameOf(&Source), defs[k].Name});
        Log += text;
        if (!IgnoreErrors) throw EKDRException(10499, text);
        result = false;
        continue;
      }
      plat::TField* to = DestinationFieldOf(Source, Destination, *from, MatchByObjectID);
      if (to == nullptr) continue;
      try {
        KDRCopyTFieldValue(*from, *to);
      } catch (const plat::Exception& E) {
        Log += plat::Format("Error copying table \"%s\". Record #%d, field '%s' was copied with Null value due "
                            "to error: %s",
                            {tableName, RecordNo, from->GetFieldName(), E.GetMessage()}) +
               kCRLF;
        try {
          to->Clear();
        } catch (const plat::Exception&) {
          // The field keeps whatever it holds; the record is still posted.
        }
        if (!IgnoreErrors) throw;
        result = false;
      }
    }
    try {
      Destination.Post();
    } catch (const plat::Exception& E) {
      Log += plat::Format("Error copying table \"%s\". Record #%d was not imported due to error: %s",
                          {tableName, RecordNo, E.GetMessage()}) +
             kCRLF + kCRLF;
      try {
        Destination.Cancel();
      } catch (const plat::Exception&) {
        // Nothing more can be undone of the refused record.
      }
      if (!IgnoreErrors) throw;
      result = false;
    }
  };

  // Moves past a record whose successor cannot be read: record numbers from
  // RecordNo on, up to the last, until one can be reached. False when none can.
  auto skipDamaged = [&](int32_t& RecordNo) {
    while (RecordNo <= Source.GetRecordCount()) {
      try {
        Source.SetRecNo(RecordNo);
        return true;
      } catch (const plat::Exception&) {
        Log += "Record #" + std::to_string(RecordNo) + " corrupted and skipped." + kCRLF;
        result = false;
        ++RecordNo;
      }
    }
    return false;
  };

  auto restorePosition = [&] { Source.GotoBookmark(bookmark); };
  try {
    int32_t i = 1;
    Source.First();
    while (!Source.GetEOF()) {
      copyRecord(i);
      ++i;
      try {
        Source.Next();
      } catch (const plat::Exception&) {
        if (!skipDamaged(i)) break;
      }
      if ((i - 2) % progressStep == 0) {
        const int32_t count = Source.GetRecordCount();
        const double done = count > 0 ? double(i - 1) * range / count : 0.0;
        // nearbyint rounds to nearest with ties to even under the default rounding mode.
        const int32_t percentDone = MinProgress + static_cast<int32_t>(std::nearbyint(done));
        if (OnProgress) {
          OnProgress(&Source, percentDone, Continue);
          if (!Continue) {
            Log += std::string("Terminated by User.") + kCRLF;
            result = false;
            break;
          }
        }
      }
    }
  } catch (...) {
    try {
      restorePosition();
    } catch (const std::exception&) {
      // The failure that ended the copy is the one to report.
    }
    throw;
  }
  restorePosition();
  return result;
}

}  // namespace kdr
