#pragma once

class QFileDialog;

// Runs a file dialog and returns its result, leaving nothing of it on the screen: the name
// field's completion list is a window of its own, and a dialog accepted while it was up
// would leave it over the main window.
int ExecFileDialog(QFileDialog& Dialog);
