# cmake -DDIR=<folder> -DOUT=<file.cpp> -DPATTERNS=<glob,glob> -DPREFIX=<name prefix>
#       -DNAMESPACE=<ns> -DHEADER=<include> -P embed_text.cmake
# Writes a C++ source that holds every file of DIR matching PATTERNS as a raw
# string literal, named PREFIX + file name, in the table EmbeddedFiles() of
# NAMESPACE that HEADER declares (with its EmbeddedFile record).
string(REPLACE "," ";" patterns "${PATTERNS}")
set(files "")
foreach(p IN LISTS patterns)
  file(GLOB found RELATIVE ${DIR} ${DIR}/${p})
  list(APPEND files ${found})
endforeach()
list(SORT files)
set(delim "vfjs")
set(entries "")
foreach(f IN LISTS files)
  file(READ ${DIR}/${f} text)
  string(FIND "${text}" ")${delim}\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${f} contains the raw string delimiter )${delim}\"")
  endif()
  string(APPEND entries "    {\"${PREFIX}${f}\", R\"${delim}(${text})${delim}\"},\n")
endforeach()
set(out "// Generated from ${DIR} by embed_text.cmake; do not edit.\n")
string(APPEND out "#include \"${HEADER}\"\n\n")
string(APPEND out "namespace ${NAMESPACE} {\n\n")
string(APPEND out "std::span<const EmbeddedFile> EmbeddedFiles() {\n")
string(APPEND out "  static constexpr EmbeddedFile files[] = {\n${entries}  };\n")
string(APPEND out "  return files;\n}\n\n}  // namespace ${NAMESPACE}\n")
file(WRITE ${OUT} "${out}")
