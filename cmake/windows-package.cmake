# The Windows package: `cpack -G ZIP` in a mingw build directory makes
# quarre-setup-<version>-win64.zip with quarre-setup.exe, a short README and
# the licence.
install(TARGETS quarre-setup RUNTIME DESTINATION .)

set(CPACK_PACKAGE_NAME quarre-setup)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_SYSTEM_NAME win64)
set(CPACK_GENERATOR ZIP)
set(CPACK_STRIP_FILES ON)
include(CPack)
