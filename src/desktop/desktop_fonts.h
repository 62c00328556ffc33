#pragma once

#include <QFont>

// The fonts the windows are laid out for, with fall-backs that carry the Japanese glyphs on
// systems where the named faces are missing.
QFont TahomaFont(int Points);
QFont SansSerifPixelFont(int Pixels);
