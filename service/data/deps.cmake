# The data area: DOCX manuscripts are read with libzip (already linked by the core) and pugixml.
find_package(pugixml REQUIRED)
target_link_libraries(pennox_service PRIVATE pugixml::pugixml PkgConfig::LIBZIP)
