# platform/db/odbc: the server driver through the unixODBC driver manager.
pkg_check_modules(ODBC REQUIRED IMPORTED_TARGET odbc)
target_link_libraries(kxplatform PUBLIC PkgConfig::ODBC)
# platform/imaging: JPEG shrinking and stamping through libvips (text through Pango and fontconfig).
pkg_check_modules(VIPS REQUIRED IMPORTED_TARGET vips-cpp)
target_link_libraries(kxplatform PUBLIC PkgConfig::VIPS)
# platform/ui: the user's printers are the destinations of the CUPS scheduler.
find_package(Cups REQUIRED)
target_link_libraries(kxplatform PRIVATE Cups::Cups)
# platform/ui: the terminal dialogs draw and read keys through ncurses (wide-character build).
pkg_check_modules(NCURSESW REQUIRED IMPORTED_TARGET ncursesw)
target_link_libraries(kxplatform PRIVATE ${NCURSESW_LINK_LIBRARIES})
