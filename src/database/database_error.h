#pragma once

#include <stdexcept>
#include <string>

// A failure of the database layer. The message (UTF-8) carries the engine's own text from
// its status vector, or the layer's explanation when the layer itself refuses a request.
class EDatabaseError : public std::runtime_error {
  public:
    explicit EDatabaseError(const std::string& Message, int SystemError = 0)
        : std::runtime_error(Message), FSystemError(SystemError) {}
    // The operating system's error number the engine reported with the failure (a file that
    // does not exist: ENOENT), 0 when it gave none.
    int SystemError() const { return FSystemError; }

  private:
    int FSystemError;
};

// The engine could not read or write the database file itself: no space left, a file-size
// limit, an I/O error of the disk. Not the fault of the data being stored, so a job stops on
// it instead of passing over the page or shop at hand.
class EStorageError : public EDatabaseError {
  public:
    using EDatabaseError::EDatabaseError;
};

// The server refused the user name or the password.
class ELoginError : public EDatabaseError {
  public:
    using EDatabaseError::EDatabaseError;
};

// The server could not be reached, or the connection to it was lost on the way. To a job this
// is its storage failing: it stops with what it committed instead of blaming a page.
class EServerUnreachable : public EStorageError {
  public:
    using EStorageError::EStorageError;
};

// Another transaction holds a row this one asked for without waiting.
class ELockConflict : public EDatabaseError {
  public:
    using EDatabaseError::EDatabaseError;
};
