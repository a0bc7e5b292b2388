# Every outside library comes from a Debian package (scripts/install-deps).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(spdlog REQUIRED)
find_package(fmt REQUIRED)
find_package(nlohmann_json REQUIRED)

pkg_check_modules(LIBXML2 REQUIRED IMPORTED_TARGET libxml-2.0)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(PLIST REQUIRED IMPORTED_TARGET libplist-2.0)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
pkg_check_modules(PANGOCAIRO REQUIRED IMPORTED_TARGET pangocairo)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(POPPLER REQUIRED IMPORTED_TARGET poppler-glib)
pkg_check_modules(TIFF REQUIRED IMPORTED_TARGET libtiff-4)
pkg_check_modules(LIBAV REQUIRED IMPORTED_TARGET libavformat libavcodec libswscale libavutil)
# The video-call kit's engine (platform/video) and the reference server's video service.
pkg_check_modules(GSTWEBRTC REQUIRED IMPORTED_TARGET gstreamer-1.0 gstreamer-app-1.0 gstreamer-video-1.0
  gstreamer-sdp-1.0 gstreamer-webrtc-1.0 gstreamer-webrtc-nice-1.0 nice)
pkg_check_modules(SOUP REQUIRED IMPORTED_TARGET libsoup-3.0)
# HTML pages are laid out by litehtml (Debian ships its CMake package, not a pkg-config file).
find_package(litehtml REQUIRED)
# Its HTML parser, which we run first to measure a page before litehtml builds it.
pkg_check_modules(GUMBO REQUIRED IMPORTED_TARGET gumbo)

# The desktop backend reads the X desktop's own settings (its density), which SDL does not; the desktop tests read
# the X display they start.
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
pkg_check_modules(IBUS REQUIRED IMPORTED_TARGET ibus-1.0)
if(ZT_TESTS)
  find_package(GTest REQUIRED)
  # The program's desktop tests click and type on that display as a person would.
  pkg_check_modules(XTST REQUIRED IMPORTED_TARGET xtst)
endif()
if(ZT_BENCH)
  find_package(benchmark REQUIRED)
  # The desktop window's memory benchmark runs the program on an X display of its own.
  if(NOT TARGET PkgConfig::XTST)
    pkg_check_modules(XTST REQUIRED IMPORTED_TARGET xtst)
  endif()
endif()
