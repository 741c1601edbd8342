#pragma once
// Every IDE object that the host hands to a module counts itself while it
// lives, so that a test can see that the module released all it obtained.

#include "ide/ref.h"

namespace idehost {

// IDE objects handed out and not yet released by their last holder.
int liveObjects();

namespace detail {
void countObject(int delta);
}

template <class I>
class HostObject : public ide::RefCounted<I> {
 protected:
  HostObject() { detail::countObject(+1); }
  ~HostObject() override { detail::countObject(-1); }
};

}  // namespace idehost
