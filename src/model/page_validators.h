#pragma once

#include <QString>

// What an information page came with that lets the next request ask "only if changed": the
// server's entity tag and its last-modified date, as the headers gave them. Empty when the
// server sent none.
struct TPageValidators {
    QString ETag;
    QString LastModified;
    bool Empty() const { return ETag.isEmpty() && LastModified.isEmpty(); }
    bool operator==(const TPageValidators&) const = default;
};

// How a visited shop's information page answered, beyond its details.
struct TPageAnswer {
    TPageValidators Validators;
    // 304: the page is as it was when the validators were given; counts as read now.
    bool NotModified = false;
};
