#pragma once

#include <QIcon>

// The program's icon, the one the package installs for the desktop entry
// (data/vypusknik.svg, drawn at the usual sizes as data/icons/*.png, which
// Qt reads without an SVG plugin).
QIcon programIcon();

// Gives every window of the application the program's icon instead of Qt's
// generic one. Call it once, right after the application object is made.
void useProgramIcon();
