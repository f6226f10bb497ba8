# Precompiled headers. Most of a build's time goes into parsing the same Qt,
# standard and engine headers again for every file. They are parsed once per
# group of targets that are compiled alike (the same Qt modules, so the same
# QT_*_LIB definitions, and the same flags): the group's first target
# precompiles them and the others reuse its result (REUSE_FROM).
#   core    — vypusknik_db: the engine, the store making, the Access import,
#             the store tool and the tests that need QtCore only
#   widgets — vypusknik_prompts: the program's windows, the launcher, the
#             benchmark
#   tests   — vyp_test_support (tests/): the tests of the windows and the data
# GCC checks that a precompiled header fits the file it is used for and
# parses the headers themselves otherwise; CMake's -Winvalid-pch says so in
# the build's output.
#   vyp_precompile(<target> core|widgets|tests [MOC])   the group's first target
#   vyp_reuse_precompiled(<target> <first target> [MOC])
# MOC: the target's headers declare classes with Q_OBJECT. Without it the
# target's generated mocs_compilation.cpp is empty (a test includes its own
# .moc), and it is compiled without the precompiled headers, whose loading
# alone would cost half a second.
option(VYP_PRECOMPILED_HEADERS "Precompile the Qt, standard and engine headers most files include" ON)

set(VYP_PCH_core
  <algorithm> <functional> <memory> <optional> <stdexcept> <vector>
  <QByteArray> <QDate> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QList>
  <QRegularExpression> <QString> <QStringList> <QVariant>
  "${PROJECT_SOURCE_DIR}/src/db/errors.h"
  "${PROJECT_SOURCE_DIR}/src/db/store.h"
  "${PROJECT_SOURCE_DIR}/src/db/connection.h"
  "${PROJECT_SOURCE_DIR}/src/db/dataset.h"
  "${PROJECT_SOURCE_DIR}/src/db/filter.h")
set(VYP_PCH_widgets ${VYP_PCH_core}
  <QApplication> <QDialog> <QKeyEvent> <QLabel> <QLineEdit> <QLocale>
  <QPushButton> <QScreen> <QTimer> <QWidget>)
set(VYP_PCH_tests ${VYP_PCH_widgets} <QTemporaryDir> <QTest>)

function(vyp_precompile target group)
  if(VYP_PRECOMPILED_HEADERS)
    target_precompile_headers(${target} PRIVATE ${VYP_PCH_${group}})
    _vyp_plain_moc_compilation(${target} ${ARGN})
  endif()
endfunction()

function(vyp_reuse_precompiled target first)
  if(VYP_PRECOMPILED_HEADERS)
    target_precompile_headers(${target} REUSE_FROM ${first})
    _vyp_plain_moc_compilation(${target} ${ARGN})
  endif()
endfunction()

function(_vyp_plain_moc_compilation target)
  get_target_property(automoc ${target} AUTOMOC)
  if(automoc AND NOT "MOC" IN_LIST ARGN)
    get_target_property(binary_dir ${target} BINARY_DIR)
    set_source_files_properties("${binary_dir}/${target}_autogen/mocs_compilation.cpp"
      TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  endif()
endfunction()
