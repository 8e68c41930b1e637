# Install rules and the Debian package. `cmake --install` lays out the standard places under the
# prefix; an installed ravo finds what it copies into a new run folder in <prefix>/share/ravo,
# next to its bin/. `cpack` (scripts/package.sh) turns the same install into a .deb.

include(GNUInstallDirs)

# Directories made by the install get the usual permissions whatever the umask: lintian and dpkg
# expect 0755.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(RAVO_PACKAGE_DIR "${CMAKE_BINARY_DIR}/package-files")
set(RAVO_MAINTAINER "The Ravo developers <ravo@example.org>")

install(TARGETS ravo-run ravo-asm ravo-dis RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The blank cartridge a new run folder gets, of the same size as the build's run folder's.
set(ravo_blank_cartridge "${RAVO_PACKAGE_DIR}/smp0.bin")
add_custom_command(
  OUTPUT ${ravo_blank_cartridge}
  COMMAND ${CMAKE_COMMAND} -E make_directory "${RAVO_PACKAGE_DIR}"
  COMMAND ${CMAKE_COMMAND} -E rm -f "${ravo_blank_cartridge}"
  COMMAND truncate -s ${RAVO_BLANK_CARTRIDGE_BYTES} "${ravo_blank_cartridge}"
  COMMENT "Making the blank cartridge"
  VERBATIM)

# Debian wants manual pages and the changelog compressed to the maximum, without a time stamp
# (gzip -n), so that the same sources give the same package.
set(ravo_changelog "${CMAKE_BINARY_DIR}/packaging/changelog")
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${ravo_changelog} @ONLY)
set(ravo_gzipped)
foreach(source
    ${CMAKE_CURRENT_LIST_DIR}/ravo.1
    ${CMAKE_CURRENT_LIST_DIR}/ravo-run.1
    ${CMAKE_CURRENT_LIST_DIR}/ravo-asm.1
    ${CMAKE_CURRENT_LIST_DIR}/ravo-dis.1
    ${ravo_changelog})
  get_filename_component(name ${source} NAME)
  set(copy "${RAVO_PACKAGE_DIR}/${name}")
  add_custom_command(
    OUTPUT ${copy}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory "${RAVO_PACKAGE_DIR}"
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
    COMMAND gzip -9nf ${copy}
    DEPENDS ${source}
    COMMENT "Compressing ${name}"
    VERBATIM)
  list(APPEND ravo_gzipped ${copy}.gz)
endforeach()
add_custom_target(package-files ALL DEPENDS ${ravo_gzipped} ${ravo_blank_cartridge})

set(ravo_data_files ${RAVO_ROM_IMAGE} ${RAVO_ROM_SYMBOLS} ${ravo_blank_cartridge})
if(RAVO_GUI)
  install(TARGETS ravo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  list(APPEND ravo_data_files ${ravo_skin_files})

  set(ravo_icon_files "${RAVO_PACKAGE_DIR}/ravo-48.png" "${RAVO_PACKAGE_DIR}/ravo-256.png")
  ravo_skin_drawing("${RAVO_PACKAGE_DIR}" "Drawing the icon" "${ravo_icon_files}" --icons)
  add_custom_target(icons ALL DEPENDS ${ravo_icon_files})
  foreach(size 48 256)
    install(FILES "${RAVO_PACKAGE_DIR}/ravo-${size}.png"
      DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME ravo.png)
  endforeach()
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/ravo.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
endif()

install(FILES ${ravo_data_files} DESTINATION ${CMAKE_INSTALL_DATADIR}/ravo)
# The Python module: Debian's python3 looks in /usr/lib/python3/dist-packages, and any other
# prefix gets the same place under it.
if(RAVO_PYTHON)
  install(TARGETS ravo-python LIBRARY DESTINATION lib/python3/dist-packages)
endif()
install(FILES
    "${RAVO_PACKAGE_DIR}/ravo.1.gz" "${RAVO_PACKAGE_DIR}/ravo-run.1.gz"
    "${RAVO_PACKAGE_DIR}/ravo-asm.1.gz" "${RAVO_PACKAGE_DIR}/ravo-dis.1.gz"
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright "${RAVO_PACKAGE_DIR}/changelog.gz"
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/ravo)
# The guides and the example programs beside the README they start from, laid out as in the
# sources so that their links hold and the examples assemble where they lie (or copied anywhere).
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/ravo)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs ${CMAKE_SOURCE_DIR}/examples
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/ravo
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# The .deb. Its dependencies are the shared libraries the programs link, as dpkg-shlibdeps
# finds them.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ravo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${RAVO_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "emulator of the Ravo pocket computer")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "\
Ravo emulates a small pocket computer with a PDP-11-compatible processor,
16 to 32 KiB of RAM, a 120 x 64 dot LCD, a 61-key keyboard, two memory
cartridges and a real-time clock. Its window shows the machine's face and
keyboard; a debug window shows the disassembly, registers and memory.
.
The package holds the emulator, a headless runner for scripted runs and
tests (ravo-run), an assembler for the machine's programs (ravo-asm), an
open firmware written for the emulator and its skin, and the Python module
ravo, which runs the machine from scripts and tests.")
set(CPACK_DEBIAN_PACKAGE_SECTION otherosfs)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The shared libraries come on top of this; the Python module needs the interpreter it was
# built for.
if(RAVO_PYTHON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "python3 (>= ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}~), python3 (<< ${Python3_VERSION_MAJOR}.${ravo_python_next_minor})")
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
