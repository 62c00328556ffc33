#pragma once

#include <QString>

#include "model/collection_state.h"
#include "utility/grouped_number.h"

// The status texts that say, at the start of a resume or an update, what is done already.
QString ResumeStartStatus(const TCollectionRun& Run, const TCollectionCounts& Counts);
QString UpdateStartStatus(const TCollectionCounts& Counts);
// Limit: how many known shops are read again, -1 for all.
QString RefreshStartStatus(const TCollectionCounts& Counts, int Limit);
