#pragma once

#include <QString>

// "1,234": counts in the texts shown to the user are grouped by thousands.
QString GroupedNumber(int Number);
