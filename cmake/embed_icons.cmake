# Writes a C++ source holding every Lucide SVG of a lucide-static install.
#   cmake -DICONS=<dir of *.svg> -DOUT=<file.cpp> -P embed_icons.cmake
file(GLOB files "${ICONS}/*.svg")
list(SORT files)
list(LENGTH files count)
if(count EQUAL 0)
  message(FATAL_ERROR "no icons in ${ICONS}: run tools/setup.sh")
endif()
set(body "")
foreach(f ${files})
  get_filename_component(name ${f} NAME_WE)
  file(READ ${f} svg)
  string(REGEX REPLACE "<!--[^>]*-->" "" svg "${svg}")
  string(REGEX REPLACE "\n[ ]*" " " svg "${svg}")
  string(STRIP "${svg}" svg)
  string(APPEND body "    {\"${name}\", R\"svg(${svg})svg\"},\n")
endforeach()
file(WRITE "${OUT}.tmp" "// Generated from the npm package lucide-static (ISC licence). Do not edit.
#include \"look/icons.h\"

namespace vf {

const iconEntry lucideIcons[] = {
${body}};
const size_t lucideIconCount = ${count};

}  // namespace vf
")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
