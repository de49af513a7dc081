#pragma once
// A std::string that counts its changes, for fields the renderer resolves once and then follows
// (a picture's name, a label's text): comparing a stamp each frame replaces comparing the text.
//
// Reading works as with std::string (it is one). Every change made through its own members
// (assignment, append, clear, ...) moves the stamp. Forbidden: changing it through a plain
// std::string& or std::string* bound to it (std::getline, swap, a reference kept elsewhere): such a
// change is not seen. Code that must hand it out as std::string& uses edit(), which moves the stamp.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

namespace eng {

class WatchedString : public std::string {
 public:
  WatchedString() = default;
  // Explicit, so that `flag ? field : std::string()` has one meaning.
  explicit WatchedString(const char* s) : std::string(s) {}
  explicit WatchedString(std::string s) : std::string(std::move(s)) {}
  WatchedString(const WatchedString& o) : std::string(o) {}
  WatchedString(WatchedString&& o) noexcept : std::string(std::move(static_cast<std::string&>(o))) { o.touch(); }

  WatchedString& operator=(const WatchedString& o) { return assignFrom(static_cast<const std::string&>(o)); }
  WatchedString& operator=(WatchedString&& o) noexcept {
    std::string::operator=(std::move(static_cast<std::string&>(o)));
    o.touch();
    touch();
    return *this;
  }
  WatchedString& operator=(const std::string& s) { return assignFrom(s); }
  WatchedString& operator=(std::string&& s) {
    std::string::operator=(std::move(s));
    touch();
    return *this;
  }
  WatchedString& operator=(const char* s) { return assignFrom(s); }
  WatchedString& operator=(std::string_view s) { return assignFrom(s); }
  WatchedString& operator=(char c) { return assignFrom(c); }

  template <class T>
  WatchedString& operator+=(T&& v) {
    std::string::operator+=(std::forward<T>(v));
    touch();
    return *this;
  }
  template <class... A>
  WatchedString& assign(A&&... a) {
    std::string::assign(std::forward<A>(a)...);
    touch();
    return *this;
  }
  template <class... A>
  WatchedString& append(A&&... a) {
    std::string::append(std::forward<A>(a)...);
    touch();
    return *this;
  }
  template <class... A>
  decltype(auto) insert(A&&... a) {
    touch();
    return std::string::insert(std::forward<A>(a)...);
  }
  template <class... A>
  decltype(auto) erase(A&&... a) {
    touch();
    return std::string::erase(std::forward<A>(a)...);
  }
  template <class... A>
  WatchedString& replace(A&&... a) {
    std::string::replace(std::forward<A>(a)...);
    touch();
    return *this;
  }
  template <class... A>
  void resize(A&&... a) {
    std::string::resize(std::forward<A>(a)...);
    touch();
  }
  void clear() noexcept {
    std::string::clear();
    touch();
  }
  void push_back(char c) {
    std::string::push_back(c);
    touch();
  }
  void pop_back() {
    std::string::pop_back();
    touch();
  }
  void swap(std::string& o) noexcept {
    std::string::swap(o);
    touch();
  }

  // Read-only element access: writes go through edit().
  const char& operator[](size_t i) const { return std::string::operator[](i); }
  const char& at(size_t i) const { return std::string::at(i); }
  const char& front() const { return std::string::front(); }
  const char& back() const { return std::string::back(); }
  const char* data() const noexcept { return std::string::data(); }
  const_iterator begin() const noexcept { return std::string::begin(); }
  const_iterator end() const noexcept { return std::string::end(); }

  const std::string& str() const noexcept { return *this; }
  // The text as a plain string to change in place; counts as a change.
  std::string& edit() noexcept {
    touch();
    return *this;
  }
  // Moves on every change; never repeats for one string (wraps after 2^32 changes).
  uint32_t stamp() const noexcept { return stamp_; }

 private:
  template <class T>
  WatchedString& assignFrom(const T& v) {
    std::string::operator=(v);
    touch();
    return *this;
  }
  void touch() noexcept { ++stamp_; }
  uint32_t stamp_ = 0;
};

inline void to_json(nlohmann::json& j, const WatchedString& s) { j = s.str(); }
inline void from_json(const nlohmann::json& j, WatchedString& s) { s = j.get<std::string>(); }

}  // namespace eng
