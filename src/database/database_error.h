#pragma once

#include <stdexcept>
#include <string>

// A failure of the database layer. The message (UTF-8) carries the engine's own text from
// its status vector, or the layer's explanation when the layer itself refuses a request.
class EDatabaseError : public std::runtime_error {
  public:
    explicit EDatabaseError(const std::string& Message) : std::runtime_error(Message) {}
};

// The engine could not read or write the database file itself: no space left, a file-size
// limit, an I/O error of the disk. Not the fault of the data being stored, so a job stops on
// it instead of passing over the page or shop at hand.
class EStorageError : public EDatabaseError {
  public:
    using EDatabaseError::EDatabaseError;
};
