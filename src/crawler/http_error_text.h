#pragma once

#include <QString>
#include <exception>

class EHttpError;

// A failed request as the user is told about it: a Japanese sentence for the kind of
// failure, then the technical text, then the address, one to a line.
QString HttpErrorText(const EHttpError& Error);
// The same on one line, for a status line: the sentence first, so that a line cut at the
// window's edge still says what happened.
QString HttpErrorLine(const EHttpError& Error);

// Any failure of a job: HttpErrorText for a failed request, else the exception's own text.
QString FailureText(const std::exception& Error);
// The same on one line (HttpErrorLine for a failed request).
QString FailureLine(const std::exception& Error);

// An entry of a job's error list: What (the sentence that says what was lost), then
// FailureText, then Url unless the text holds it already.
QString FailureEntry(const QString& What, const std::exception& Error, const QString& Url);
