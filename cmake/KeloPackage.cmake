# Installing Kelo as a Linux desktop program, and the Debian packages:
#   kelo      the window, kelo-cli, the udev rule, desktop entry, icons,
#             AppStream metainfo, manual pages, bash completion, licence
#   kelo-sim  the keyboard simulator, for makers and definition authors who
#             try a definition without the keyboard; users never need it, and
#             it would only clutter their PATH, so it is a package of its own.
include(GNUInstallDirs)

set(KELO_APP_ID "app.kelo.Kelo")
# Where the packages put everything.
set(KELO_PACKAGE_PREFIX "/usr")
set(KELO_GENERATED "${CMAKE_BINARY_DIR}/generated")
file(MAKE_DIRECTORY "${KELO_GENERATED}/man" "${KELO_GENERATED}/icons")

# Manual pages, written from each program's own --help so the two agree.
set(KELO_MAN_PAGES "")
foreach(program kelo kelo-cli kelo-sim)
  set(page "${KELO_GENERATED}/man/${program}.1")
  add_custom_command(OUTPUT "${page}.gz"
    COMMAND "${CMAKE_COMMAND}" -DPROGRAM=$<TARGET_FILE:${program}>
            -DTEMPLATE=${CMAKE_SOURCE_DIR}/resources/man/${program}.1.in -DOUTPUT=${page}
            -DVERSION=${PROJECT_VERSION} -P ${CMAKE_SOURCE_DIR}/cmake/help_to_man.cmake
    COMMAND gzip -n -9 -f "${page}"
    DEPENDS ${program} "${CMAKE_SOURCE_DIR}/resources/man/${program}.1.in" "${CMAKE_SOURCE_DIR}/cmake/help_to_man.cmake"
    COMMENT "Writing the manual page of ${program}")
  list(APPEND KELO_MAN_PAGES "${page}.gz")
endforeach()
add_custom_target(kelo_man_pages ALL DEPENDS ${KELO_MAN_PAGES})

# The icon in the usual sizes, drawn from the one SVG.
set(KELO_ICON_SIZES 16 24 32 48 64 128 256)
find_program(RSVG_CONVERT rsvg-convert)
set(KELO_ICON_PNGS "")
if(RSVG_CONVERT)
  foreach(size IN LISTS KELO_ICON_SIZES)
    set(png "${KELO_GENERATED}/icons/${size}.png")
    add_custom_command(OUTPUT "${png}"
      COMMAND "${RSVG_CONVERT}" -w ${size} -h ${size} "${CMAKE_SOURCE_DIR}/resources/icons/kelo.svg" -o "${png}"
      DEPENDS "${CMAKE_SOURCE_DIR}/resources/icons/kelo.svg")
    list(APPEND KELO_ICON_PNGS "${png}")
    install(FILES "${png}" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps"
            RENAME "${KELO_APP_ID}.png" COMPONENT kelo)
  endforeach()
  add_custom_target(kelo_icons ALL DEPENDS ${KELO_ICON_PNGS})
else()
  message(STATUS "rsvg-convert not found: only the scalable icon is installed (scripts/setup installs it)")
endif()

configure_file("${CMAKE_SOURCE_DIR}/resources/desktop/${KELO_APP_ID}.metainfo.xml.in"
               "${KELO_GENERATED}/${KELO_APP_ID}.metainfo.xml" @ONLY)

install(TARGETS kelo kelo-cli RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT kelo)
# The privileged key reader of macro recording, and the polkit action that names it, so that pkexec asks with
# Kelo's own words. The window finds the helper in ../libexec/kelo from its own folder.
install(TARGETS kelo-recorder RUNTIME DESTINATION "${CMAKE_INSTALL_LIBEXECDIR}/kelo" COMPONENT kelo)
# What kelo-cli runs for "export --pdf" (the drawing needs Qt's GUI libraries, which kelo-cli does not load).
install(TARGETS kelo-cheat-sheet RUNTIME DESTINATION "${CMAKE_INSTALL_LIBEXECDIR}/kelo" COMPONENT kelo)
set(KELO_RECORDER_PATH "${KELO_PACKAGE_PREFIX}/${CMAKE_INSTALL_LIBEXECDIR}/kelo/kelo-recorder")
configure_file("${CMAKE_SOURCE_DIR}/resources/polkit/app.kelo.Kelo.policy.in" "${KELO_GENERATED}/app.kelo.Kelo.policy"
               @ONLY)
install(FILES "${KELO_GENERATED}/app.kelo.Kelo.policy" DESTINATION "${CMAKE_INSTALL_DATADIR}/polkit-1/actions"
        COMPONENT kelo)
install(TARGETS kelo_https LIBRARY DESTINATION "${KELO_MODULE_INSTALL_DIR}" COMPONENT kelo)
install(TARGETS kelo-sim RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT sim)
# In the system's rules folder the package manager owns the file, and the
# rule works for every keyboard from the first plug-in on.
install(FILES "${CMAKE_SOURCE_DIR}/resources/udev/60-kelo.rules" DESTINATION "lib/udev/rules.d"
        COMPONENT kelo)
install(FILES "${CMAKE_SOURCE_DIR}/resources/desktop/${KELO_APP_ID}.desktop"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/applications" COMPONENT kelo)
install(FILES "${CMAKE_SOURCE_DIR}/resources/icons/kelo.svg" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps"
        RENAME "${KELO_APP_ID}.svg" COMPONENT kelo)
install(FILES "${KELO_GENERATED}/${KELO_APP_ID}.metainfo.xml" DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo" COMPONENT kelo)
install(FILES "${KELO_GENERATED}/man/kelo.1.gz" "${KELO_GENERATED}/man/kelo-cli.1.gz"
        DESTINATION "${CMAKE_INSTALL_MANDIR}/man1" COMPONENT kelo)
install(FILES "${KELO_GENERATED}/man/kelo-sim.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1" COMPONENT sim)
install(FILES "${CMAKE_SOURCE_DIR}/resources/completion/kelo-cli" DESTINATION "${CMAKE_INSTALL_DATADIR}/bash-completion/completions"
        COMPONENT kelo)
install(FILES "${CMAKE_SOURCE_DIR}/resources/completion/_kelo-cli" DESTINATION "${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions"
        COMPONENT kelo)
install(FILES "${CMAKE_SOURCE_DIR}/resources/completion/kelo-cli.fish"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d" COMPONENT kelo)
install(FILES "${CMAKE_SOURCE_DIR}/resources/debian/copyright" DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/kelo" COMPONENT kelo)
install(FILES "${CMAKE_SOURCE_DIR}/resources/debian/copyright" DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/kelo-sim"
        COMPONENT sim)

# Each package's changelog, dated by SOURCE_DATE_EPOCH when it is set so that a rebuild is the same file, and
# compressed without a time stamp of gzip's own.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(KELO_CHANGELOG_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
else()
  string(TIMESTAMP KELO_CHANGELOG_EPOCH "%s" UTC)
endif()
execute_process(COMMAND date -u -R -d "@${KELO_CHANGELOG_EPOCH}" OUTPUT_VARIABLE KELO_CHANGELOG_DATE
                OUTPUT_STRIP_TRAILING_WHITESPACE)
set(KELO_CHANGELOGS "")
foreach(package_component IN ITEMS "kelo:kelo" "kelo-sim:sim")
  string(REPLACE ":" ";" pair "${package_component}")
  list(GET pair 0 KELO_DEB_PACKAGE)
  list(GET pair 1 component)
  set(changelog "${KELO_GENERATED}/changelog-${KELO_DEB_PACKAGE}")
  configure_file("${CMAKE_SOURCE_DIR}/resources/debian/changelog.in" "${changelog}" @ONLY)
  add_custom_command(OUTPUT "${changelog}.gz" COMMAND gzip -9nkf "${changelog}" DEPENDS "${changelog}")
  list(APPEND KELO_CHANGELOGS "${changelog}.gz")
  install(FILES "${changelog}.gz" DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/${KELO_DEB_PACKAGE}" RENAME changelog.gz
          COMPONENT ${component})
endforeach()
add_custom_target(kelo_changelogs ALL DEPENDS ${KELO_CHANGELOGS})

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "kelo")
set(CPACK_PACKAGE_VENDOR "Kelo")
set(CPACK_PACKAGE_CONTACT "Kelo <hello@kelo.app>")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://kelo.app/")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGING_INSTALL_PREFIX "${KELO_PACKAGE_PREFIX}")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL kelo sim)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
# The maintainer scripts keep the permissions they have in the source tree.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
# The programs ship stripped; their symbols go into kelo-dbgsym and kelo-sim-dbgsym (.ddeb), under
# /usr/lib/debug/.build-id/, where the error box looks for function names.
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
# Dependencies come from the shared libraries the programs link.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_KELO_PACKAGE_NAME "kelo")
# Macro recording asks for administrator rights through pkexec; downloads check servers against the system's
# certificate authorities; the simulator lets a maker try a definition without the keyboard.
set(CPACK_DEBIAN_KELO_PACKAGE_RECOMMENDS "pkexec, ca-certificates")
set(CPACK_DEBIAN_KELO_PACKAGE_SUGGESTS "kelo-sim")
# Each package's description starts with its own summary line. CPack would
# put a project-wide CPACK_PACKAGE_DESCRIPTION_SUMMARY in front of both, so
# there is none; CPack indents the lines that follow by one space itself.
set(CPACK_DEBIAN_KELO_DESCRIPTION "configurator for programmable keyboards
Kelo changes the keymap, macros, tap dance, combos, key overrides, QMK
settings and lighting of keyboards running QMK-based firmware that speaks
the VIA protocol. The package brings the window program, kelo-cli and the
udev rule that lets the user at the seat open Kelo keyboards.")
# No postrm: udev notices on its own that a rules file went away, and a
# package with a postrm stays listed ("rc") after apt-get remove until purged.
set(CPACK_DEBIAN_KELO_PACKAGE_CONTROL_EXTRA "${CMAKE_SOURCE_DIR}/resources/debian/postinst")
set(CPACK_DEBIAN_SIM_PACKAGE_NAME "kelo-sim")
set(CPACK_DEBIAN_SIM_DESCRIPTION "simulated keyboard for Kelo
kelo-sim plays the firmware side of a keyboard (or of the Kelo bootloader),
so makers and definition authors can try a keyboard definition with Kelo
without the keyboard.")
include(CPack)
