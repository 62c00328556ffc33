#pragma once

class QCoreApplication;

// Loads Qt's own Japanese texts (qtbase_ja.qm: the file dialogs, the Yes/No buttons, the
// context menus of edit fields), from a copy installed with the program or else Qt's
// translations folder. False when none was found: those texts then stay in English.
bool LoadQtTranslation(QCoreApplication& Application);
