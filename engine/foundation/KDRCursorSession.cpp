// The concrete part of the session interface: its named objects.
#include "engine/foundation/KDRCursorSession.h"

#include <algorithm>

#include "engine/foundation/KDRBaseDefs.h"

namespace kdr {

// Keeps the named objects of a session in one owning list, searched from front to back, and builds
// and frees the objects themselves. An ObjectID of exactly -1 marks an object as known by name,
// and SetObject uses that mark to choose which lookup finds the object to replace. The lookups
// return plain pointers into the list, valid only until the object is replaced or deleted.
TKDRSessionNamedObject::TKDRSessionNamedObject(std::string_view Name) : FObjectID(-1), FName(KDRToShortString(Name)) {}
TKDRSessionNamedObject::TKDRSessionNamedObject(int32_t ObjectID) : FObjectID(ObjectID) {}
TKDRSessionNamedObject::~TKDRSessionNamedObject() = default;

TKDRSessionNamedObjectSequenceValue::TKDRSessionNamedObjectSequenceValue(int32_t ObjectID, int64_t Value)
    : TKDRSessionNamedObject(ObjectID), FValue(Value) {}

TKDRSessionComponentManager::~TKDRSessionComponentManager() = default;

TKDRBaseSession::TKDRBaseSession() = default;
TKDRBaseSession::~TKDRBaseSession() = default;

void TKDRBaseSession::SetObject(std::unique_ptr<TKDRSessionNamedObject> Value) {
  if (!Value) return;
  TKDRSessionNamedObject* existing =
      Value->FObjectID == -1 ? GetObjectByName(Value->GetName()) : GetObjectByID(Value->FObjectID);
  if (existing != nullptr) {
    // The lookup gave a pointer, but erasing needs an iterator, hence this second search. The
    // pointer came from this same list, so the search finds it.
    auto it = std::find_if(FSessionNamedObjectList.begin(), FSessionNamedObjectList.end(),
                           [existing](const auto& object) { return object.get() == existing; });
    // Frees the old object, so existing dangles from here on.
    FSessionNamedObjectList.erase(it);
  }
  // A replacement goes to the end, not into the old slot: ids 7, 8 become 8, 7 after setting 7
  // again.
  FSessionNamedObjectList.push_back(std::move(Value));
}

TKDRSessionNamedObject* TKDRBaseSession::GetObjectByName(std::string_view ObjectName) {
  const std::u16string key = KDRNameKey(ObjectName);
  for (const auto& object : FSessionNamedObjectList)
    if (object && KDRNameKey(object->FName) == key) return object.get();
  return nullptr;
}

TKDRSessionNamedObject* TKDRBaseSession::GetObjectByID(int32_t id) {
  for (const auto& object : FSessionNamedObjectList)
    if (object && object->FObjectID == id) return object.get();
  return nullptr;
}

void TKDRBaseSession::DeleteObject(int32_t id) {
  auto it = std::find_if(FSessionNamedObjectList.begin(), FSessionNamedObjectList.end(),
                         [id](const auto& object) { return object && object->FObjectID == id; });
  if (it != FSessionNamedObjectList.end()) FSessionNamedObjectList.erase(it);
}

}  // namespace kdr
