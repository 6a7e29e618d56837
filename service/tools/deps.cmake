# The tools' language data libraries: Hunspell (spelling), verbiste (French conjugation),
# espeak-ng (pronunciation), libzim (encyclopedia archives). Thesaurus and WordNet files are read
# by our own code; Grammalecte runs as a helper process of Debian's Python.
find_package(PkgConfig REQUIRED)
pkg_check_modules(PENNOX_TOOLS_DEPS REQUIRED IMPORTED_TARGET hunspell verbiste-0.1 libzim)
find_library(PENNOX_ESPEAK_NG espeak-ng REQUIRED)
find_path(PENNOX_ESPEAK_NG_INCLUDE espeak-ng/speak_lib.h REQUIRED)
target_include_directories(pennox_service PRIVATE ${PENNOX_ESPEAK_NG_INCLUDE})
target_link_libraries(pennox_service PUBLIC PkgConfig::PENNOX_TOOLS_DEPS ${PENNOX_ESPEAK_NG})
