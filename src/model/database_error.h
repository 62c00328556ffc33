#pragma once

#include <stdexcept>
#include <string>

// A failure of the database layer. The message (UTF-8) carries the engine's own text from
// its status vector, or the layer's explanation when the layer itself refuses a request.
class EDatabaseError : public std::runtime_error {
  public:
    explicit EDatabaseError(const std::string& Message) : std::runtime_error(Message) {}
};
