#pragma once
// Holders for reference-counted IDE objects.

#include <atomic>
#include <utility>

#include "ide/tools_api.h"

namespace ide {

// Holds one reference and releases it when it goes, on every path.
template <class T>
class Ref {
 public:
  Ref() = default;
  // Takes over the reference that an IDE operation handed out.
  explicit Ref(T* adopted) : p_(adopted) {}
  Ref(Ref&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  Ref& operator=(Ref&& other) noexcept {
    if (this != &other) reset(std::exchange(other.p_, nullptr));
    return *this;
  }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  ~Ref() { reset(); }

  void reset(T* adopted = nullptr) {
    T* old = std::exchange(p_, adopted);
    if (old) old->Release();
  }
  // Gives the reference up to the caller.
  T* release() { return std::exchange(p_, nullptr); }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

// The counting that every implementation of an interface shares: an object
// starts with the one reference its creator hands out.
template <class I>
class RefCounted : public I {
 public:
  int AddRef() override { return ++refs_; }
  int Release() override {
    int left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  int refCount() const { return refs_; }

 protected:
  RefCounted() = default;

 private:
  std::atomic<int> refs_{1};
};

}  // namespace ide
