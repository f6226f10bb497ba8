/*
 * Runs the catalogue, font and icon steps in one call.
 */
#include "prompts/desk_look.h"

#include "prompts/desk_fonts.h"
#include "prompts/program_icon.h"
#include "prompts/qt_catalogue.h"

void useDeskLook()
{
    loadQtCatalogue();
    useDeskFonts();
    useProgramIcon();
}
