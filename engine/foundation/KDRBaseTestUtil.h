// Helpers of the schema tests: streams from and to byte vectors, little-endian
// byte builders for expected images, and (from KDRTestUtil.h) the native code
// of a failure.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/codecs/KDRCompressionStreams.h"
#include "engine/foundation/KDRExpressionServices.h"
#include "engine/foundation/KDRTestUtil.h"

namespace kdr::testutil {

using Bytes = std::vector<uint8_t>;

// The whole content of a stream.
inline Bytes StreamBytes(TKDRMemoryStream& Stream) {
  const auto* data = static_cast<const uint8_t*>(Stream.GetBuffer());
  const auto size = static_cast<size_t>(Stream.GetSize());
  return data ? Bytes(data, data + size) : Bytes{};
}

// A memory stream holding Data, positioned at its start.
inline void FillStream(TKDRMemoryStream& Stream, const Bytes& Data) {
  Stream.SetSize(int64_t{0});
  if (!Data.empty()) Stream.Write(Data.data(), static_cast<int32_t>(Data.size()));
  Stream.SetPosition(0);
}

// Builder of expected byte images.
class ImageBuilder {
public:
  ImageBuilder& U8(uint8_t v) {
    FBytes.push_back(v);
    return *this;
  }
  ImageBuilder& I32(int32_t v) {
    for (int i = 0; i < 4; ++i) FBytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
    return *this;
  }
  ImageBuilder& I64(int64_t v) {
    for (int i = 0; i < 8; ++i) FBytes.push_back(static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i)));
    return *this;
  }
  ImageBuilder& Chars(std::string_view text) {
    FBytes.insert(FBytes.end(), text.begin(), text.end());
    return *this;
  }
  // The head of a definition: length byte, name, object id.
  ImageBuilder& Head(std::string_view name, int32_t objectId) { return U8(uint8_t(name.size())).Chars(name).I32(objectId); }
  ImageBuilder& Append(const Bytes& more) {
    FBytes.insert(FBytes.end(), more.begin(), more.end());
    return *this;
  }
  const Bytes& Get() const { return FBytes; }

private:
  Bytes FBytes;
};

// An expression of the expression layer as the schema tests need it: it
// records what it was asked to parse and which cursor it was bound to.
class StandInExpression : public TKDRBaseExpression {
public:
  bool ParseForDefaultValueExpression(const std::u16string& DefaultValue) override {
    Parsed = DefaultValue;
    return true;
  }
  TKDRVariant* GetValue(bool) override { return nullptr; }
  void AssignCursor(TKDRCursor* Cursor, TKDRAO*, TKDRCursor* ParentCursor) override {
    BoundCursor = Cursor;
    BoundParentCursor = ParentCursor;
  }
  void AssignCursorBuffer(uint8_t*, bool) override {}
  bool GetResult() override { return true; }
  bool IsEmpty() const override { return Parsed.empty(); }
  void CreateIndexScanConditions(const TKDRIndexDefs*, TKDRScanSearchConditionArray&, int32_t) override {}
  bool ExtendMultiFieldIndexCondition(TKDRScanSearchCondition&, const TKDRIndexDef*) override { return false; }
  void RemoveExtractedNodes(TKDRScanSearchConditionArray&, int32_t, int32_t) override {}
  void AddNode(TKDRExprNode*) override {}

  std::u16string Parsed;
  TKDRCursor* BoundCursor = nullptr;
  TKDRCursor* BoundParentCursor = nullptr;
};

}  // namespace kdr::testutil
