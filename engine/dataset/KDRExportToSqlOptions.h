// TKDRExportToSqlOptions: which sections the table component's SQL script
// (TKDRTable::ExportToSQL, KDRTableSQLScript.cpp) holds.
#pragma once

namespace kdr {

class TKDRExportToSqlOptions {
public:
  // DROP TABLE (with AddDropTable) and CREATE TABLE.
  bool GetStructure() const { return FStructure; }
  void SetStructure(bool Value) { FStructure = Value; }
  // Begin the structure section with DROP TABLE.
  bool GetAddDropTable() const { return FAddDropTable; }
  void SetAddDropTable(bool Value) { FAddDropTable = Value; }
  // Block size and compression of the BLOB columns.
  bool GetBlobSettings() const { return FBlobSettings; }
  void SetBlobSettings(bool Value) { FBlobSettings = Value; }
  // An INSERT for every record.
  bool GetData() const { return FData; }
  void SetData(bool Value) { FData = Value; }
  // The column names in each INSERT.
  bool GetFieldNamesInInserts() const { return FFieldNamesInInserts; }
  void SetFieldNamesInInserts(bool Value) { FFieldNamesInInserts = Value; }

  void Assign(const TKDRExportToSqlOptions& Source) { *this = Source; }

private:
  bool FStructure = true;
  bool FAddDropTable = true;
  bool FBlobSettings = false;
  bool FData = false;
  bool FFieldNamesInInserts = false;
};

}  // namespace kdr
