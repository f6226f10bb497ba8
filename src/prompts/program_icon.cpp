#include "prompts/program_icon.h"

#include <QApplication>

using namespace Qt::StringLiterals;

// The icons are compiled into the prompts' static library: its resources are
// registered by hand (Q_INIT_RESOURCE works only outside a namespace).
static void registerIcons()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(program_icon);
        return true;
    }();
    Q_UNUSED(registered);
}

QIcon programIcon()
{
    registerIcons();
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(u":/icons/vypusknik-%1.png"_s.arg(size), QSize(size, size));
    return icon;
}

void useProgramIcon()
{
    QApplication::setWindowIcon(programIcon());
}
