#pragma once

// Qt's own texts (the edits' context menus, standard buttons, the file
// dialogs) in the user's language: installs the catalogue the system's Qt
// ships for QLocale() (qt6-translations-l10n) on the application object.
// Returns whether one was found; without it Qt speaks English. Call it once,
// right after the application object is made.
bool loadQtCatalogue();
