# Fails when a source file under FOLDER includes a header of a library only the platform layer
# may use (X11/xcb, D-Bus, FFmpeg, vips, qpdf, tesseract, zxing, OpenCV, libarchive,
# libcanberra, libpulse, libsodium, libwayland and the code made from our Wayland protocols).
# Those libraries are linked privately to the platform target, but several keep their headers
# where the compiler looks anyway, so the build checks.
#   cmake -DFOLDER=<dir or file> [-DSTAMP=<file>] -P CheckIncludes.cmake
set(forbidden
    "xcb/" "X11/" "xkbcommon/" "vips/" "libheif/" "qpdf/" "tesseract/" "leptonica/" "ZXing/" "opencv2/"
    "phonenumbers/" "archive.h" "archive_entry.h" "canberra.h" "pulse/" "sodium.h" "sodium/" "libavformat/" "libavcodec/"
    "libavfilter/" "libavutil/" "libswscale/" "libswresample/" "glib.h" "glib-object.h" "gio/" "QtDBus/" "QDBus"
    "wayland-")
# core is pure: what it needs of the platform reaches it as values or an interface.
if(FOLDER MATCHES "/src/core$")
  list(APPEND forbidden "platform/")
endif()
if(IS_DIRECTORY "${FOLDER}")
  file(GLOB_RECURSE sources "${FOLDER}/*.cpp" "${FOLDER}/*.h")
else()
  set(sources "${FOLDER}")
endif()
set(found "")
foreach(source IN LISTS sources)
  file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"].*$" "\\1" header "${line}")
    foreach(prefix IN LISTS forbidden)
      string(FIND "${header}" "${prefix}" at)
      if(at EQUAL 0)
        string(APPEND found "\n  ${source}: <${header}>")
      endif()
    endforeach()
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "These includes cross a layer (only src/platform/ sees the system libraries, and core "
                      "sees nothing of the platform); call the interface instead:${found}")
endif()
if(STAMP)
  file(TOUCH "${STAMP}")
endif()
