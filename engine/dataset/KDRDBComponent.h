// The component base of our data-access framework: a named object with an
// owner that frees what it owns, and a freeing notice for objects that refer
// to it without owning it (a data source to its dataset, a link to its data
// source).
//
// The framework (component base, datasets, fields, definitions, parameters,
// data sources and links) lives in namespace plat although it is built into
// the engine library: it stands in for the platform's data-access framework
// that the engine's dataset components derive from, so code above reads
// plat::TDataSet and kdr::TKDRDataSet as the two layers they are. Everything
// that is the engine's own (field copying, the user-interface hooks) stays in
// namespace kdr.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plat {

// Component states; a component of ours is never being designed.
enum class TComponentState : uint8_t {
  csNone = 0,
  csLoading = 1,     // its properties are being read from stored data
  csReading = 2,
  csDestroying = 4,  // its destructor has begun
  csDesigning = 8,   // kept for the tests the engine makes; never set by the framework
};
inline TComponentState operator|(TComponentState a, TComponentState b) {
  return TComponentState(uint8_t(a) | uint8_t(b));
}
inline bool HasState(TComponentState Set, TComponentState Flag) { return (uint8_t(Set) & uint8_t(Flag)) != 0; }

enum class TOperation : uint8_t { opInsert, opRemove };

class TComponent {
public:
  // With an owner the component joins the owner's list and is freed by it.
  explicit TComponent(TComponent* AOwner = nullptr);
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;
  // Sends the freeing notice to every object that asked for it, frees the
  // owned components (last first) and leaves the owner's list.
  virtual ~TComponent();

  TComponent* GetOwner() const { return FOwner; }
  const std::string& GetName() const { return FName; }
  // A name that another component of the same owner has (compared without
  // case) raises "A component named %s already exists".
  virtual void SetName(const std::string& NewName);

  int32_t GetComponentCount() const { return int32_t(FComponents.size()); }
  TComponent* GetComponent(int32_t Index) const { return FComponents.at(size_t(Index)); }
  TComponent* FindComponent(const std::string& AName) const;

  TComponentState GetComponentState() const { return FComponentState; }
  bool IsLoading() const { return HasState(FComponentState, TComponentState::csLoading); }
  bool IsDestroying() const { return HasState(FComponentState, TComponentState::csDestroying); }
  bool IsDesigning() const { return HasState(FComponentState, TComponentState::csDesigning); }
  void SetLoading(bool Value);
  void SetDesigning(bool Value);

  // AComponent gets Notification(this, opRemove) when this one is freed, and
  // this one gets it when AComponent is freed. RemoveFreeNotification undoes it.
  void FreeNotification(TComponent* AComponent);
  void RemoveFreeNotification(TComponent* AComponent);

  // Marks the component as being destroyed; destructors of derived classes
  // call it first so that their own teardown sees the flag.
  void Destroying();

protected:
  // Told when AComponent is inserted into or removed from the owner's list,
  // and when a component this one watches is freed.
  virtual void Notification(TComponent* AComponent, TOperation Operation);

private:
  void InsertComponent(TComponent* AComponent);
  void RemoveComponent(TComponent* AComponent);
  void DropNotice(TComponent* AComponent);

  TComponent* FOwner;  // not owned: the owner frees this component
  std::string FName;
  std::vector<TComponent*> FComponents;    // owned, freed by the destructor
  std::vector<TComponent*> FFreeNotifies;  // not owned: told when this one is freed
  TComponentState FComponentState = TComponentState::csNone;
};

}  // namespace plat
