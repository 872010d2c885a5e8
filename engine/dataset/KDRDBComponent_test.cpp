// The component base: owners free what they own, names are unique per owner,
// freeing notices reach the watchers.
#include "engine/dataset/KDRDBComponent.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/SysUtils.h"

namespace {

using namespace plat;

class Watched : public TComponent {
public:
  Watched(TComponent* Owner, std::vector<std::string>* Log) : TComponent(Owner), FLog(Log) {}
  ~Watched() override {
    if (FLog) FLog->push_back("freed " + GetName());
  }
  TComponent* Seen = nullptr;

protected:
  void Notification(TComponent* C, TOperation Op) override {
    if (Op == TOperation::opRemove && C != this) Seen = C;
  }

private:
  std::vector<std::string>* FLog;
};

TEST(Component, OwnerFreesItsComponentsLastFirst) {
  std::vector<std::string> Log;
  {
    TComponent Owner;
    auto* a = new Watched(&Owner, &Log);
    a->SetName("a");
    auto* b = new Watched(&Owner, &Log);
    b->SetName("b");
    EXPECT_EQ(Owner.GetComponentCount(), 2);
    EXPECT_EQ(Owner.FindComponent("B"), b);
    EXPECT_THROW(b->SetName("A"), Exception);
    delete a;  // leaves the owner's list
    EXPECT_EQ(Owner.GetComponentCount(), 1);
  }
  EXPECT_EQ(Log, (std::vector<std::string>{"freed a", "freed b"}));
}

TEST(Component, FreeNotificationTellsTheWatcher) {
  Watched Watcher(nullptr, nullptr);
  {
    TComponent Target;
    Watcher.FreeNotification(&Target);
  }
  EXPECT_NE(Watcher.Seen, nullptr);
  Watcher.Seen = nullptr;
  {
    TComponent Target;
    Watcher.FreeNotification(&Target);
    Watcher.RemoveFreeNotification(&Target);
  }
  EXPECT_EQ(Watcher.Seen, nullptr);
  {
    // The watcher going first leaves the target nothing to call.
    TComponent Target;
    auto w = std::make_unique<Watched>(nullptr, nullptr);
    w->FreeNotification(&Target);
    w.reset();
  }
}

}  // namespace
