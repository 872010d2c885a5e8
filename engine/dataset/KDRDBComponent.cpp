// The component base: ownership, names and freeing notices.
#include "engine/dataset/KDRDBComponent.h"

#include <algorithm>

#include "engine/dataset/KDRDBError.h"
#include "platform/WideText.h"

namespace plat {

// FOwner starts null and InsertComponent sets it. The owner's Notification runs inside this
// constructor, when the derived part of the new object does not exist yet.
TComponent::TComponent(TComponent* AOwner) : FOwner(nullptr) {
  if (AOwner) AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
  Destroying();
  // The notice list shrinks as each watcher drops its link back.
  while (!FFreeNotifies.empty()) {
    // The watcher is taken off the list before it is told, so the loop ends even if its
    // Notification changes the list. Its link back goes first, so it keeps no pointer to this
    // object.
    TComponent* Watcher = FFreeNotifies.back();
    FFreeNotifies.pop_back();
    Watcher->DropNotice(this);
    Watcher->Notification(this, TOperation::opRemove);
  }
  while (!FComponents.empty()) delete FComponents.back();  // each removes itself
  if (FOwner) FOwner->RemoveComponent(this);
}

void TComponent::Destroying() {
  FComponentState = FComponentState | TComponentState::csDestroying;
}

void TComponent::SetLoading(bool Value) {
  FComponentState = Value ? (FComponentState | TComponentState::csLoading)
                          : TComponentState(uint8_t(FComponentState) & ~uint8_t(TComponentState::csLoading));
}

void TComponent::SetDesigning(bool Value) {
  FComponentState = Value ? (FComponentState | TComponentState::csDesigning)
                          : TComponentState(uint8_t(FComponentState) & ~uint8_t(TComponentState::csDesigning));
}

void TComponent::SetName(const std::string& NewName) {
  if (NewName == FName) return;
  // An empty name is accepted without a search, so several components of one owner may be unnamed.
  if (FOwner && !NewName.empty()) {
    TComponent* Other = FOwner->FindComponent(NewName);
    // Finding itself is allowed, which lets a component change just the case of its name, "grid"
    // to "Grid".
    if (Other && Other != this) throw Exception("A component named " + NewName + " already exists");
  }
  FName = NewName;
}

TComponent* TComponent::FindComponent(const std::string& AName) const {
  if (AName.empty()) return nullptr;
  const std::u16string Wanted = Utf8ToWide(AName);
  for (TComponent* C : FComponents)
    if (CompareWideText(Utf8ToWide(C->FName), Wanted, true) == 0) return C;
  return nullptr;
}

void TComponent::InsertComponent(TComponent* AComponent) {
  FComponents.push_back(AComponent);
  AComponent->FOwner = this;
  Notification(AComponent, TOperation::opInsert);
}

void TComponent::RemoveComponent(TComponent* AComponent) {
  // The owner is told before the unlinking, so its handler still finds the component in the list
  // with FOwner set. InsertComponent tells it after the linking for the same reason.
  Notification(AComponent, TOperation::opRemove);
  auto It = std::find(FComponents.begin(), FComponents.end(), AComponent);
  if (It != FComponents.end()) FComponents.erase(It);
  AComponent->FOwner = nullptr;
}

// The link is entered on both sides, once each, so whichever component is freed first can tell the
// other and remove itself there.
void TComponent::FreeNotification(TComponent* AComponent) {
  if (!AComponent || AComponent == this) return;
  if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent) == FFreeNotifies.end())
    FFreeNotifies.push_back(AComponent);
  if (std::find(AComponent->FFreeNotifies.begin(), AComponent->FFreeNotifies.end(), this) ==
      AComponent->FFreeNotifies.end())
    AComponent->FFreeNotifies.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* AComponent) {
  if (!AComponent) return;
  DropNotice(AComponent);
  AComponent->DropNotice(this);
}

void TComponent::DropNotice(TComponent* AComponent) {
  auto It = std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent);
  if (It != FFreeNotifies.end()) FFreeNotifies.erase(It);
}

void TComponent::Notification(TComponent*, TOperation) {}

}  // namespace plat
