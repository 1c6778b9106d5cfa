// Message maps: each class's static table binding messages and commands to member handlers.
#pragma once

#include <windows.h>

#include <cstddef>
#include <iterator>
#include <type_traits>

class CCmdTarget;

// Calls one member handler on target with the message's parameters.
using MessageThunk = LRESULT (*)(CCmdTarget *target, WPARAM wParam, LPARAM lParam);

// A window message, or (message WM_COMMAND) a command or notification code from control id.
struct MessageMapEntry {
  UINT message;
  UINT code;
  UINT id;
  MessageThunk handler;
};

// A class's own entries, and its base class's map, searched after them.
struct MessageMap {
  const MessageMap *base;
  const MessageMapEntry *entries;
  size_t count;
};

// Anything that has a message map: windows and the application.
class CCmdTarget {
 public:
  virtual ~CCmdTarget() = default;
  virtual const MessageMap *GetMessageMap() const { return &messageMap; }

  // The first entry for the message, derived tables first; null when none.
  const MessageMapEntry *FindEntry(UINT message, WPARAM wParam) const;

  static const MessageMap messageMap;
};

namespace message_map_detail {

template <class F>
struct Handler;
template <class T, class R>
struct Handler<R (T::*)()> {
  using Class = T;
  static R Call(T *self, R (T::*f)(), WPARAM, LPARAM) { return (self->*f)(); }
};
template <class T, class R>
struct Handler<R (T::*)(UINT, LPARAM)> {
  using Class = T;
  static R Call(T *self, R (T::*f)(UINT, LPARAM), WPARAM w, LPARAM l) {
    return (self->*f)(UINT(w), l);
  }
};

template <auto F>
LRESULT Thunk(CCmdTarget *target, WPARAM wParam, LPARAM lParam) {
  using H = Handler<decltype(F)>;
  auto *self = static_cast<typename H::Class *>(target);
  using R = decltype(H::Call(self, F, wParam, lParam));
  if constexpr (std::is_void_v<R>) {
    H::Call(self, F, wParam, lParam);
    return 0;
  } else if constexpr (std::is_pointer_v<R>) {
    return reinterpret_cast<LRESULT>(H::Call(self, F, wParam, lParam));
  } else {
    return LRESULT(H::Call(self, F, wParam, lParam));
  }
}

}  // namespace message_map_detail

// Handlers take no arguments, or (UINT wParam, LPARAM lParam); their result is the message's.
template <auto F>
constexpr MessageMapEntry OnMessage(UINT message) {
  return {message, 0, 0, &message_map_detail::Thunk<F>};
}
// A notification code from the control id (BN_CLICKED and the like) through WM_COMMAND.
template <auto F>
constexpr MessageMapEntry OnNotification(UINT code, UINT id) {
  return {WM_COMMAND, code, id, &message_map_detail::Thunk<F>};
}
// A command from a menu, a button or the dialog keys: code 0, which is also BN_CLICKED.
template <auto F>
constexpr MessageMapEntry OnCommand(UINT id) {
  return OnNotification<F>(0, id);
}

// The map of a class whose own table is entries, chained to base's.
template <size_t N>
constexpr MessageMap MakeMessageMap(const MessageMap &base, const MessageMapEntry (&entries)[N]) {
  return {&base, entries, N};
}
constexpr MessageMap MakeMessageMap(const MessageMap &base) { return {&base, nullptr, 0}; }
