// The value a unit's procedures act on, one per thread: each layer keeps
// its part of a running game in one of these, so a thread runs one game
// and many threads run many.
#pragma once

namespace Platform {

// How a call with nothing bound ends; a programming error either way.
enum class TUnbound { Exit, Abort };

// Writes Message and a newline to the error stream and ends the program.
[[noreturn]] void EndUnbound(const char* Message, TUnbound How);

// Defined once per layer as a constinit thread_local, read inline: the
// game asks for its state in every procedure.
template <class T>
class TBound {
 public:
  constexpr TBound(const char* Said, TUnbound Ending) : Message(Said), How(Ending) {}
  TBound(const TBound&) = delete;
  TBound& operator=(const TBound&) = delete;

  // Binds Value (nullptr: none); returns the one bound before.
  T* Bind(T* Value) {
    T* const Before = Current;
    Current = Value;
    return Before;
  }
  T& Get() const {
    T* const Value = Current;
    if (Value == nullptr) [[unlikely]]
      EndUnbound(Message, How);
    return *Value;
  }

 private:
  T* Current = nullptr;
  const char* Message;
  TUnbound How;
};

}  // namespace Platform
