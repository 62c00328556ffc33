#pragma once

#include <QString>

class EHttpError;

// A failed request as the user is told about it: a Japanese sentence for the kind of
// failure, then the technical text, then the address, one to a line.
QString HttpErrorText(const EHttpError& Error);
