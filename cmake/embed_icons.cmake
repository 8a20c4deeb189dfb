# Writes a C++ source holding Lucide SVGs of a lucide-static install.
#   cmake -DICONS=<dir of *.svg> -DOUT=<file.cpp> -P embed_icons.cmake
# Every icon, whole, as the app's icon set; or, with
#   -DNAMES=a,b,c -DBODIES=ON
# only the named icons in that order, each as the markup inside its <svg>
# element, for the panel renderer's built-in table.
if(NAMES)
  string(REPLACE "," ";" names "${NAMES}")
  set(files "")
  foreach(n ${names})
    if(NOT EXISTS "${ICONS}/${n}.svg")
      message(FATAL_ERROR "icon ${n} not in ${ICONS}")
    endif()
    list(APPEND files "${ICONS}/${n}.svg")
  endforeach()
else()
  file(GLOB files "${ICONS}/*.svg")
  list(SORT files)
endif()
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
  if(BODIES)
    string(REGEX REPLACE "^<svg[^>]*>" "" svg "${svg}")
    string(REGEX REPLACE "</svg>$" "" svg "${svg}")
    string(REPLACE " />" "/>" svg "${svg}")
    string(STRIP "${svg}" svg)
  endif()
  string(APPEND body "    {\"${name}\", R\"svg(${svg})svg\"},\n")
endforeach()
if(BODIES)
  set(head "#include \"internal/barui/barui_internal.h\"\n\nnamespace vf::barui {\n\nconst iconBody panelIconBodies[] = {")
  set(tail "const size_t panelIconCount = ${count};\n\n}  // namespace vf::barui")
else()
  set(head "#include \"look/icons.h\"\n\nnamespace vf {\n\nconst iconEntry lucideIcons[] = {")
  set(tail "const size_t lucideIconCount = ${count};\n\n}  // namespace vf")
endif()
file(WRITE "${OUT}.tmp" "// Generated from the npm package lucide-static (ISC licence). Do not edit.
${head}
${body}};
${tail}
")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
