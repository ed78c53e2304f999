# The Debian package ("make package"): the desktop program and the command
# line (velvo-device-manager-cli), the program's menu entry and icon, the
# polkit policy that lets it change the firewall with the user's consent,
# the firewalld service that older versions named in the zones (kept so
# those zones stay valid until the rule is deleted), and the licence text.
# Everything lands under /usr. Its scripts: prerm deletes the firewall rule
# on removal, postrm removes the rule's receipt on purge.
include(GNUInstallDirs)

set(VELVO_PACKAGE_NAME velvo-vuzo-device-manager)
set(VELVO_PROGRAM_PATH /usr/bin/velvo-device-manager)
set(VELVO_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})
set(VELVO_PACKAGING_OUT ${CMAKE_BINARY_DIR}/packaging)

# The polkit actions name the program by its installed path.
configure_file(${VELVO_PACKAGING_DIR}/com.velvovavi.devicemanager.policy.in
               ${VELVO_PACKAGING_OUT}/com.velvovavi.devicemanager.policy @ONLY)

# Debian wants the changelog compressed, without a time stamp in the gzip
# header (so the package is the same when built twice).
find_program(GZIP_PROGRAM gzip REQUIRED)
add_custom_command(OUTPUT ${VELVO_PACKAGING_OUT}/changelog.Debian.gz
  COMMAND ${GZIP_PROGRAM} -9nc ${VELVO_PACKAGING_DIR}/changelog > ${VELVO_PACKAGING_OUT}/changelog.Debian.gz
  DEPENDS ${VELVO_PACKAGING_DIR}/changelog
  COMMENT "Compressing the package's changelog")
add_custom_target(velvo_package_files ALL DEPENDS ${VELVO_PACKAGING_OUT}/changelog.Debian.gz)

install(TARGETS velvo-device-manager velvo-device-manager-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${VELVO_PACKAGING_DIR}/${VELVO_PACKAGE_NAME}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${VELVO_PACKAGING_DIR}/${VELVO_PACKAGE_NAME}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${VELVO_PACKAGING_OUT}/com.velvovavi.devicemanager.policy
        DESTINATION ${CMAKE_INSTALL_DATADIR}/polkit-1/actions)
install(FILES ${VELVO_PACKAGING_DIR}/${VELVO_PACKAGE_NAME}.xml DESTINATION lib/firewalld/services)
install(FILES ${VELVO_PACKAGING_DIR}/copyright ${VELVO_PACKAGING_OUT}/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${VELVO_PACKAGE_NAME})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${VELVO_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION 1.1.0)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "Velvo Vuzo Device Manager developers <devicemanager@velvovavi.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "find and manage network cameras on every local network")
# CPack puts the summary above it as the synopsis line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "The Velvo Vuzo Device Manager finds the maker's network cameras on every
local IPv4 network by a broadcast, lists them, and changes their IP
configuration. It can add a narrow firewalld or ufw rule that lets the
cameras' answers in, with the administrator's consent.")
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# pkexec asks for the consent; busctl reads firewalld's state.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pkexec | policykit-1, systemd")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "firewalld | ufw")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${VELVO_PACKAGING_DIR}/prerm;${VELVO_PACKAGING_DIR}/postrm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
