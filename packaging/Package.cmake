# What `cmake --install` puts where, and the Debian package CPack builds of it (scripts/package).
include(GNUInstallDirs)

set(QUILLSET_PACKAGING ${PROJECT_SOURCE_DIR}/packaging)
set(QUILLSET_GENERATED ${PROJECT_BINARY_DIR}/packaging)
# Debian's folder is named after the package, not the project.
set(QUILLSET_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/quillset)

install(TARGETS quillset quillset-cli quillset-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The desktop's menu entry, its icon in every size the hicolor theme looks in, and the software
# centre's description.
install(FILES ${QUILLSET_PACKAGING}/com.tarvic.Quillset.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${QUILLSET_PACKAGING}/icons/quillset.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 24 32 48 64 128 256)
    install(FILES ${QUILLSET_PACKAGING}/icons/quillset-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME quillset.png)
endforeach()
configure_file(${QUILLSET_PACKAGING}/com.tarvic.Quillset.metainfo.xml ${QUILLSET_GENERATED}/com.tarvic.Quillset.metainfo.xml
               @ONLY)
install(FILES ${QUILLSET_GENERATED}/com.tarvic.Quillset.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${QUILLSET_PACKAGING}/quillset-cli.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME quillset-cli)

# The copyright and the changelog, compressed as Debian keeps them.
install(FILES ${QUILLSET_PACKAGING}/copyright DESTINATION ${QUILLSET_DOCDIR})
configure_file(${QUILLSET_PACKAGING}/changelog ${QUILLSET_GENERATED}/changelog @ONLY)
add_custom_command(OUTPUT ${QUILLSET_GENERATED}/changelog.gz
                   COMMAND gzip -9nc ${QUILLSET_GENERATED}/changelog > ${QUILLSET_GENERATED}/changelog.gz
                   DEPENDS ${QUILLSET_GENERATED}/changelog VERBATIM)

# The manual pages come from each program's own --help, so the two cannot drift apart.
find_program(HELP2MAN help2man)
set(QUILLSET_MANUALS)
if(HELP2MAN)
    set(QUILLSET_MANUAL_quillset "configuration and test window for portable receipt printers")
    set(QUILLSET_MANUAL_quillset-cli "the receipt printer driver from the command line")
    set(QUILLSET_MANUAL_quillset-sim "a simulated receipt printer on a pseudo-terminal")
    # The simulator gives its usage on standard error; the window's Qt talks there as well.
    set(QUILLSET_HELP_quillset-sim --no-discard-stderr)
    foreach(program quillset quillset-cli quillset-sim)
        set(manual ${QUILLSET_GENERATED}/${program}.1)
        add_custom_command(
            OUTPUT ${manual}.gz
            COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ${HELP2MAN} --no-info ${QUILLSET_HELP_${program}}
                    --version-string=${PROJECT_VERSION} "--name=${QUILLSET_MANUAL_${program}}"
                    --output=${manual} $<TARGET_FILE:${program}>
            COMMAND gzip -9nf ${manual}
            DEPENDS ${program} VERBATIM)
        list(APPEND QUILLSET_MANUALS ${manual}.gz)
    endforeach()
    install(FILES ${QUILLSET_MANUALS} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
    message(STATUS "help2man not found: no manual pages")
endif()
add_custom_target(quillset_package_files ALL DEPENDS ${QUILLSET_GENERATED}/changelog.gz ${QUILLSET_MANUALS})
install(FILES ${QUILLSET_GENERATED}/changelog.gz DESTINATION ${QUILLSET_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillset)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Tarvic Ltd")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Tarvic Ltd <support@tarvic.com>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The image formats a logo may come in beyond PNG, JPEG, BMP and GIF, and the bitmap fonts the
# simulated printer's paper is drawn with (paper/Glyphs.cpp, read by path). Debian lets no package
# depend on an X font package; apt installs what is recommended unless told not to, and without
# the fonts the paper says which one is missing.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-image-formats-plugins, xfonts-base, xfonts-terminus")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configuration and test utility for portable receipt printers")
# CPack puts the summary first and indents each line of the rest.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Quillset identifies a portable thermal receipt printer of the RT-21, RT-37,
MVT-26 or KVD family on a serial port (cable, Bluetooth or infrared), reads
its battery, firmware, serial number, clock and settings, writes its
settings, tests its card and barcode readers, prints barcodes and logos,
and tests a GPRS modem.
.
The package holds the window (quillset), the command line (quillset-cli)
and a printer simulator on a pseudo-terminal (quillset-sim).")
include(CPack)
