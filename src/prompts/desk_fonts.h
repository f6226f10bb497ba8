#pragma once

#include <QString>
#include <QStringList>

// The fonts the program's and the launcher's windows are drawn in. A desk
// may lack the fonts the windows were laid out for, and fontconfig's own
// choice for a family it does not know (or for the generic sans serif) can
// be a fixed-pitch face there (with only Liberation fonts installed it is
// Liberation Mono), so the families are named explicitly.

// The sans serifs with Cyrillic letters the windows prefer, best first:
// narrow faces with Arial's metrics (Liberation Sans), then wider ones.
QStringList deskFontFamilies();

// The first of deskFontFamilies() this desk has as a proportional face with
// Cyrillic letters; empty when it has none of them.
QString deskFontFamily();

// Makes the windows' "MS Sans Serif" stand for the desk's families, in
// deskFontFamilies()' order, those the desk lacks left out. Needs the
// application object; the first call does it, later ones nothing.
void substituteWindowFont();

// substituteWindowFont(), and sets the application's default font (menus,
// message boxes, dialogs, the launcher) to deskFontFamily() at the
// platform's default size. Call it right after the application object is
// made.
void useDeskFonts();
