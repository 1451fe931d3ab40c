#pragma once
// Root classes of the class library.
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() = default;
};

// The base of reference-counted interfaces; held by std::shared_ptr.
class IInterface {
 public:
  virtual ~IInterface() = default;
};
using IInterfaceRef = std::shared_ptr<IInterface>;

// A bound method that takes the sending object; empty means unassigned.
using TNotifyEvent = std::function<void(TObject* Sender)>;

// A component is destroyed by its owner, if it has one.
class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* aOwner) : fOwner(aOwner) {
    if (fOwner) fOwner->fComponents.push_back(this);
  }
  ~TComponent() override {
    while (!fComponents.empty()) {
      TComponent* c = fComponents.back();
      fComponents.pop_back();
      c->fOwner = nullptr;
      delete c;
    }
    if (fOwner) {
      auto& list = fOwner->fComponents;
      list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
  }

 private:
  TComponent* fOwner;
  std::vector<TComponent*> fComponents;
};
