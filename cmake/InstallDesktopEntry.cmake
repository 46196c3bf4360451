# Run by "cmake --install": writes the desktop entry for the prefix installed
# to and links the "quillmark" launcher in bin to the bundle's program. The
# QUILLMARK_* variables are set by the install code before this script.

function(quillmark_installed_path variable folder)
  if(IS_ABSOLUTE "${folder}")
    set(${variable} "${folder}" PARENT_SCOPE)
  else()
    set(${variable} "${CMAKE_INSTALL_PREFIX}/${folder}" PARENT_SCOPE)
  endif()
endfunction()

quillmark_installed_path(libdir "${QUILLMARK_LIBDIR}")
quillmark_installed_path(bindir "${QUILLMARK_BINDIR}")
quillmark_installed_path(datadir "${QUILLMARK_DATADIR}")
set(QUILLMARK_INSTALLED_PROGRAM "${libdir}/quillmark/Quillmark.app/Contents/MacOS/Quillmark")

# A desktop entry quotes an Exec path with spaces or reserved characters and
# escapes backslashes, quotes, "$" and "`" inside the quotes (doubling the
# backslashes once more for the value's own escapes); "%" is a field code.
set(exec "${QUILLMARK_INSTALLED_PROGRAM}")
string(REPLACE "%" "%%" exec "${exec}")
if(exec MATCHES "[ \t\n\"'\\\\><~|&;$*?#()`]")
  string(REPLACE "\\" "\\\\\\\\" exec "${exec}")
  string(REPLACE "\"" "\\\\\"" exec "${exec}")
  string(REPLACE "$" "\\\\$" exec "${exec}")
  string(REPLACE "`" "\\\\`" exec "${exec}")
  set(exec "\"${exec}\"")
endif()
set(QUILLMARK_DESKTOP_EXEC "${exec}")
# Written in a folder of this install's own, as two installs of one build
# tree to different prefixes may run at once.
string(RANDOM LENGTH 16 staging)
set(staging "${QUILLMARK_DESKTOP_STAGING}/${staging}")
configure_file("${QUILLMARK_DESKTOP_TEMPLATE}" "${staging}/${QUILLMARK_DESKTOP_ID}.desktop" @ONLY)
file(INSTALL DESTINATION "${datadir}/applications" TYPE FILE
     FILES "${staging}/${QUILLMARK_DESKTOP_ID}.desktop")
file(REMOVE_RECURSE "${staging}")

# The launcher is a relative link, so a staged tree (DESTDIR) and a moved
# prefix keep working; the program finds its bundle through its real path.
file(RELATIVE_PATH target "${bindir}" "${QUILLMARK_INSTALLED_PROGRAM}")
set(launcher "$ENV{DESTDIR}${bindir}/quillmark")
message(STATUS "Installing: ${launcher}")
file(MAKE_DIRECTORY "$ENV{DESTDIR}${bindir}")
file(REMOVE "${launcher}")
file(CREATE_LINK "${target}" "${launcher}" SYMBOLIC)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${launcher}")
