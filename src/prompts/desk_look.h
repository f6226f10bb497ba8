#pragma once

// What the program and the launcher both do right after making their
// application object, so that every window of either looks and speaks
// alike on any desk: Qt's own texts in the user's language
// (loadQtCatalogue), a proportional font with Cyrillic whatever fonts the
// desk has (useDeskFonts), and the program's icon (useProgramIcon).
void useDeskLook();
