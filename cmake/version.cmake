# The program's version, taken from project(... VERSION ...) and handed to
# every executable that prints it as the compile definition
# VYPUSKNIK_VERSION (a string literal, e.g. "0.2.0").
add_library(vypusknik_version INTERFACE)
target_compile_definitions(vypusknik_version INTERFACE VYPUSKNIK_VERSION="${PROJECT_VERSION}")
target_link_libraries(vypusknik PRIVATE vypusknik_version)
target_link_libraries(vypusknik-store PRIVATE vypusknik_version)
target_link_libraries(vypusknik-launcher PRIVATE vypusknik_version)
