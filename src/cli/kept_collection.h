#pragma once

#include <QString>

struct TCliOptions;
struct TCollectionProbe;

// The rules of a kept collection on the command line.

// What the options alone allow; throws EUsageError (exit status 2).
void CheckKeptCollectionOptions(const TCliOptions& Options);

// What the options allow with what the file holds (read without changing it); throws
// EUsageError for a collection that would throw the stored shops away, std::runtime_error
// for a resume of a file that does not exist.
void CheckKeptCollectionFile(const TCliOptions& Options, const TCollectionProbe& Probe);

// The line shown at the start of a run on a kept file: what it holds, what is done already.
QString KeptCollectionSummary(const TCliOptions& Options, const TCollectionProbe& Probe);
