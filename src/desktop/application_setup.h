#pragma once

class QApplication;

// The application-level settings of the desktop program: title "Vantrel", window icon,
// organisation, and the Qt resources of the desktop library. Called once, right after the
// application object exists (by the program and by its tests).
void SetUpApplication(QApplication& Application);
