#pragma once

#include <QString>

// What a line of text takes on a terminal. East Asian wide and full-width characters take two
// columns, combining marks and format characters none, everything else one.
int DisplayWidth(const QString& Text);
// The longest start of Text that takes at most Columns columns; a wide character that would
// straddle the limit and a character outside the BMP are never split.
QString CutToColumns(const QString& Text, int Columns);
// The width of the terminal behind the descriptor, 0 when it is none or will not say.
// Cheap enough to ask before every redraw, so a resized window is followed at once.
int TerminalColumns(int Fd);
