# Libraries JUCE takes from the system on Linux come, on Windows, from the static builds of
# scripts/windows-deps.sh (zlib from Debian's mingw package).
set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
target_link_libraries(juce_core INTERFACE ZLIB::ZLIB)
target_link_libraries(juce_graphics INTERFACE PNG::PNG JPEG::JPEG)

# The static expat exports plain symbols, not DLL imports.
find_package(EXPAT REQUIRED)
set_property(TARGET EXPAT::EXPAT APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS XML_STATIC)

# mingw has no DirectWrite headers; text is drawn with GDI.
target_compile_definitions(juce_graphics INTERFACE JUCE_USE_DIRECTWRITE=0)
