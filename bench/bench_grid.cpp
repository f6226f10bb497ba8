// Moving through the graduates with the graduate window open (its five
// detail grids visible), against the same moves with no window open.
#include "bench.h"

#include "app/startup.h"
#include "data/datamodule.h"
#include "graduates/graduate_window.h"

#include <QApplication>

namespace {

// Moves the graduate dataset `moves` times (back to the first at the end).
void move(db::Dataset &graduates, int moves)
{
    for (int i = 0; i < moves; ++i) {
        graduates.next();
        if (graduates.eof())
            graduates.first();
    }
}

} // namespace

void benchGrid(const QString &storePath)
{
    constexpr int kMoves = 1000;
    createProgramObjects(storePath);
    db::Dataset &graduates = DataModule1->ADOTablevbip;

    // No window open.
    graduates.first();
    move(graduates, 100);
    graduates.first();
    auto start = std::chrono::steady_clock::now();
    move(graduates, kMoves);
    const double bare = secondsSince(start);

    // Open the graduate window, move, and let it paint what it shows.
    graduates.first();
    start = std::chrono::steady_clock::now();
    Form11->show();
    QCoreApplication::processEvents();
    const double open = secondsSince(start);
    start = std::chrono::steady_clock::now();
    move(graduates, kMoves);
    QCoreApplication::processEvents();
    const double withWindow = secondsSince(start);

    // The same moves painted one by one, as holding the navigator's next
    // button down shows them.
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < 100; ++i) {
        move(graduates, 1);
        Form11->repaint();
    }
    const double painted = secondsSince(start) / 100;
    Form11->hide();

    report("grid_open_s", open);
    report("grid_moves_s", withWindow);
    report("bare_moves_s", bare);
    report("grid_move_us", withWindow / kMoves * 1e6);
    report("grid_painted_move_ms", painted * 1e3);
    report("grid_ratio", (open + withWindow) / bare);
    destroyProgramObjects();
}
