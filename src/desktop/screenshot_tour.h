#pragma once

#include <QString>

class TFormMain;

// Drives the window through one collection of every genre and saves pictures of it into
// Folder: the main window while collecting ("main-running.png") and afterwards
// ("screenshot-main.png"), the check-list dialog, the find dialog and the about box; then
// quits the application. Used to keep the documentation's pictures up to date.
void StartScreenshotTour(TFormMain& Form, const QString& Folder);
