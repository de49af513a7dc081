#pragma once
// The request handler under fuzzing: one input is one request, written as
//
//   METHOD TARGET
//   Header: value
//   ...
//   (blank line)
//   body
//
// "$TOKEN" and "$TOKEN2" anywhere stand for the bearer tokens of two players the target keeps
// signed in, "$ME" and "$PAL" for their ids. Each run checks what must hold for any request:
// no 5xx, JSON errors of one "error" field, and a refused request changes no data.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace server {
class Api;
struct Storage;
}  // namespace server

namespace server::fuzz {

class FuzzTarget {
 public:
  FuzzTarget();
  ~FuzzTarget();
  FuzzTarget(const FuzzTarget&) = delete;
  FuzzTarget& operator=(const FuzzTarget&) = delete;

  // Empty when the target could be set up.
  const std::string& setupError() const { return setupError_; }

  // Runs one input; returns what went wrong, or an empty string.
  std::string run(const uint8_t* data, size_t size);

 private:
  struct Player {
    std::string device, id, token;
  };
  bool signIn(Player& p);
  bool stillSignedIn(const Player& p);
  std::string digest();

  std::string dir_;
  std::unique_ptr<Storage> storage_;
  std::unique_ptr<Api> api_;
  int64_t clock_;
  int64_t inputs_ = 0;
  Player me_, pal_;
  std::string setupError_;
};

}  // namespace server::fuzz
