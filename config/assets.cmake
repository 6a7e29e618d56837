# Generated sources of the desktop program: the front end's asset table, the window icon and the
# page bridge script. The front end's build output (frontend/dist, made by `npm run build` before
# cmake) is embedded when it exists; otherwise our own placeholder page stands in.
set(PENNOX_CONFIG_DIR ${PROJECT_SOURCE_DIR}/config)
set(PENNOX_GEN_DIR ${CMAKE_CURRENT_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${PENNOX_GEN_DIR})

if(EXISTS ${PROJECT_SOURCE_DIR}/frontend/dist/index.html)
  set(PENNOX_FRONTEND_DIR ${PROJECT_SOURCE_DIR}/frontend/dist)
  set(PENNOX_FRONTEND_EXTRA)
else()
  set(PENNOX_FRONTEND_DIR ${PENNOX_CONFIG_DIR}/placeholder)
  set(PENNOX_FRONTEND_EXTRA --add /logo.svg=${PENNOX_CONFIG_DIR}/icons/icon.svg)
endif()
# Served though no page names them: the icon under its conventional name (PNG data, 256 pixels,
# from our drawing) and the picture of the chapter editor.
list(APPEND PENNOX_FRONTEND_EXTRA --add /favicon.ico=${PENNOX_GEN_DIR}/icon-256.png
     --add /betaapp.png=${PENNOX_CONFIG_DIR}/images/betaapp.png)
message(STATUS "Embedded front end: ${PENNOX_FRONTEND_DIR}")
file(GLOB_RECURSE PENNOX_FRONTEND_FILES CONFIGURE_DEPENDS ${PENNOX_FRONTEND_DIR}/*)

if(CMAKE_BUILD_TYPE STREQUAL "Release" OR CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo")
  set(PENNOX_BROTLI_QUALITY 11)
else()
  set(PENNOX_BROTLI_QUALITY 5)
endif()

add_custom_command(
  OUTPUT ${PENNOX_GEN_DIR}/assets.cpp
  COMMAND pennox_embed assets ${PENNOX_GEN_DIR}/assets.cpp ${PENNOX_FRONTEND_DIR}
          ${PENNOX_FRONTEND_EXTRA} --quality ${PENNOX_BROTLI_QUALITY}
  DEPENDS pennox_embed ${PENNOX_FRONTEND_FILES} ${PENNOX_CONFIG_DIR}/icons/icon.svg
          ${PENNOX_GEN_DIR}/icon-256.png ${PENNOX_CONFIG_DIR}/images/betaapp.png
  COMMENT "Embedding the front end from ${PENNOX_FRONTEND_DIR}")

# Window icons, rasterised from our own drawing.
set(PENNOX_ICON_SOURCES)
foreach(size 32 128 256)
  add_custom_command(
    OUTPUT ${PENNOX_GEN_DIR}/icon-${size}.png
    COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${PENNOX_GEN_DIR}/icon-${size}.png
            ${PENNOX_CONFIG_DIR}/icons/icon.svg
    DEPENDS ${PENNOX_CONFIG_DIR}/icons/icon.svg)
  add_custom_command(
    OUTPUT ${PENNOX_GEN_DIR}/icon_${size}.cpp
    COMMAND pennox_embed blob ${PENNOX_GEN_DIR}/icon_${size}.cpp kIcon${size}Png ${PENNOX_GEN_DIR}/icon-${size}.png
    DEPENDS pennox_embed ${PENNOX_GEN_DIR}/icon-${size}.png)
  list(APPEND PENNOX_ICON_SOURCES ${PENNOX_GEN_DIR}/icon_${size}.cpp)
endforeach()

add_custom_command(
  OUTPUT ${PENNOX_GEN_DIR}/bridge_js.cpp
  COMMAND pennox_embed blob ${PENNOX_GEN_DIR}/bridge_js.cpp kBridgeJs ${PROJECT_SOURCE_DIR}/src/shell/bridge.js
  DEPENDS pennox_embed ${PROJECT_SOURCE_DIR}/src/shell/bridge.js)

# The asset table is a library of its own so that the tests can check the embedded files too.
add_library(pennox_shell_assets STATIC ${PENNOX_GEN_DIR}/assets.cpp)
# The generated tables are long string literals, which both compilers take whole.
target_compile_options(pennox_shell_assets PRIVATE $<$<CXX_COMPILER_ID:Clang>:-Wno-overlength-strings>)
target_link_libraries(pennox_shell_assets PUBLIC pennox_shell_core)
set(PENNOX_GENERATED_SOURCES ${PENNOX_GEN_DIR}/bridge_js.cpp ${PENNOX_ICON_SOURCES})

# The desktop entry that registers the "ostranepennox" scheme (written by --install-desktop-entry).
add_custom_command(
  OUTPUT ${PENNOX_GEN_DIR}/desktop_entry.cpp
  COMMAND pennox_embed blob ${PENNOX_GEN_DIR}/desktop_entry.cpp kDesktopEntry ${PENNOX_CONFIG_DIR}/ostrane-pennox.desktop.in
  DEPENDS pennox_embed ${PENNOX_CONFIG_DIR}/ostrane-pennox.desktop.in)
list(APPEND PENNOX_GENERATED_SOURCES ${PENNOX_GEN_DIR}/desktop_entry.cpp)
