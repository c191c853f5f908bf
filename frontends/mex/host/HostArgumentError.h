#pragma once

#include <stdexcept>
#include <string>

// An argument a gateway refuses, as the host error a script can catch: an
// identifier such as "correlograms:badPairs" and a message that names the
// argument and what is accepted. Thrown inside a gateway and raised through
// the host by RunGateway (EntryGuard.h).
class HostArgumentError : public std::runtime_error {
 public:
  HostArgumentError(const char* identifier, const std::string& message)
      : std::runtime_error(message), id(identifier) {}
  const char* Identifier() const { return id; }

 private:
  const char* id;  // a string literal
};
