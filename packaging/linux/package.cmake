# The Debian package and the RPM ("make package"): the desktop program and
# the command line (velvo-device-manager-cli), the program's manual page,
# menu entry, icon and software-centre entry (AppStream), the polkit policy
# that lets it change the firewall with the user's consent, the firewalld
# service that older versions named in the zones (kept so those zones stay
# valid until the rule is deleted), and the licence text. Everything lands
# under /usr. Their scripts: on removal the firewall rule is deleted; on
# purge (the RPM: on erase) the rule's receipt goes too.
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

# The release's date and the RPM's changelog, both from the Debian
# changelog: each entry's head line gives the version, its "* " lines the
# changes, its trailer line the author and the date.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VELVO_PACKAGING_DIR}/changelog)
file(STRINGS ${VELVO_PACKAGING_DIR}/changelog changelog_lines)
set(rpm_changelog "")
set(changes "")
set(release_date "")
foreach(line IN LISTS changelog_lines)
  if(line MATCHES "^[a-z0-9.+-]+ \\(([^)]+)\\)")
    set(entry_version ${CMAKE_MATCH_1})
  elseif(line MATCHES "^  \\* (.*)")
    string(APPEND changes "- ${CMAKE_MATCH_1}\n")
  elseif(line MATCHES "^    (.*)")
    string(APPEND changes "  ${CMAKE_MATCH_1}\n")
  elseif(line MATCHES "^ -- (.+)  (([A-Z][a-z][a-z]), ([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) .*)")
    string(APPEND rpm_changelog "* ${CMAKE_MATCH_3} ${CMAKE_MATCH_5} ${CMAKE_MATCH_4} ${CMAKE_MATCH_6} ${CMAKE_MATCH_1} - ${entry_version}\n${changes}\n")
    if(NOT release_date)
      set(release_date ${CMAKE_MATCH_2})
    endif()
    set(changes "")
  endif()
endforeach()
if(NOT release_date)
  message(FATAL_ERROR "${VELVO_PACKAGING_DIR}/changelog has no entry with a date")
endif()
file(WRITE ${VELVO_PACKAGING_OUT}/rpm-changelog "${rpm_changelog}")
# The date for the software centre, and as seconds for the manual page's
# footer, so the page is the same when built twice.
execute_process(COMMAND date -u -d "${release_date}" "+%F;%s"
  OUTPUT_VARIABLE release_date OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
list(GET release_date 0 VELVO_RELEASE_DATE)
list(GET release_date 1 release_epoch)

# The manual pages, from their scdoc sources, compressed the same way as
# the changelog.
find_program(SCDOC_PROGRAM scdoc REQUIRED)
set(VELVO_MANUAL_PAGES "")
foreach(page velvo-device-manager velvo-device-manager-cli)
  add_custom_command(OUTPUT ${VELVO_PACKAGING_OUT}/${page}.1.gz
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${release_epoch} ${SCDOC_PROGRAM}
            < ${VELVO_PACKAGING_DIR}/${page}.1.scd > ${VELVO_PACKAGING_OUT}/${page}.1
    COMMAND ${GZIP_PROGRAM} -9nf ${VELVO_PACKAGING_OUT}/${page}.1
    DEPENDS ${VELVO_PACKAGING_DIR}/${page}.1.scd ${VELVO_PACKAGING_DIR}/changelog
    COMMENT "Writing the manual page ${page}(1)")
  list(APPEND VELVO_MANUAL_PAGES ${VELVO_PACKAGING_OUT}/${page}.1.gz)
endforeach()
add_custom_target(velvo_package_files ALL DEPENDS ${VELVO_PACKAGING_OUT}/changelog.Debian.gz ${VELVO_MANUAL_PAGES})
configure_file(${VELVO_PACKAGING_DIR}/com.velvovavi.devicemanager.metainfo.xml.in
               ${VELVO_PACKAGING_OUT}/com.velvovavi.devicemanager.metainfo.xml @ONLY)

install(TARGETS velvo-device-manager velvo-device-manager-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${VELVO_MANUAL_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${VELVO_PACKAGING_DIR}/com.velvovavi.devicemanager.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${VELVO_PACKAGING_OUT}/com.velvovavi.devicemanager.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${VELVO_PACKAGING_DIR}/${VELVO_PACKAGE_NAME}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${VELVO_PACKAGING_OUT}/com.velvovavi.devicemanager.policy
        DESTINATION ${CMAKE_INSTALL_DATADIR}/polkit-1/actions)
install(FILES ${VELVO_PACKAGING_DIR}/${VELVO_PACKAGE_NAME}.xml DESTINATION lib/firewalld/services)
install(FILES ${VELVO_PACKAGING_DIR}/copyright ${VELVO_PACKAGING_OUT}/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${VELVO_PACKAGE_NAME})

set(CPACK_GENERATOR DEB RPM)
set(CPACK_PACKAGE_NAME ${VELVO_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "Velvo Vuzo Device Manager developers <devicemanager@velvovavi.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "find and manage network cameras on every local network")
# Both packages put the summary above it.
set(VELVO_DESCRIPTION "The Velvo Vuzo Device Manager finds the maker's network cameras on every
local IPv4 network by a broadcast, lists them, and changes their IP
configuration. It can add a narrow firewalld or ufw rule that lets the
cameras' answers in, with the administrator's consent.")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION ${VELVO_DESCRIPTION})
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

# The RPM, for the distributions where firewalld is the default. It holds
# the program built here, so rpmbuild cannot know the names those
# distributions give its libraries: they are written out by hand, Fedora
# 42's names for the libraries the program links (readelf -d), each with
# the least version the Debian package's computed dependencies ask for.
# cpp-httplib is the exception: Debian builds it as a library of its own,
# which no Fedora package is known to hold, so it is named by its soname.
set(CPACK_RPM_PACKAGE_RELEASE 1)
set(CPACK_RPM_PACKAGE_SUMMARY "Find and manage network cameras on every local network")
set(CPACK_RPM_PACKAGE_DESCRIPTION ${VELVO_DESCRIPTION})
set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
set(CPACK_RPM_PACKAGE_LICENSE "LicenseRef-proprietary")
set(CPACK_RPM_PACKAGE_GROUP "Applications/Internet")
set(CPACK_RPM_PACKAGE_VENDOR "Velvo Vavi")
set(CPACK_RPM_PACKAGE_URL "https://velvovavi.example/devicemanager/")
set(CPACK_RPM_PACKAGE_AUTOREQPROV OFF)
set(CPACK_RPM_PACKAGE_REQUIRES "webkit2gtk4.1 >= 2.39.90, javascriptcoregtk4.1, gtk3 >= 3.21.4, \
libsoup3 >= 3.0, glib2 >= 2.65.1, libcurl >= 7.80.0, openssl-libs >= 1:3.0.0, zlib-ng-compat, \
libstdc++ >= 12, libgcc >= 3.0, glibc >= 2.34, libcpp-httplib.so.0.11()(64bit)")
# pkexec (polkit) asks for the consent, busctl (systemd) reads firewalld's
# state. CPack has no variable for Recommends or Packager, and takes Suggests
# only from an rpmbuild that lists it among its tags (Debian's does not):
# these lines join the spec's preamble as they are.
set(CPACK_RPM_SPEC_MORE_DEFINE "Recommends: polkit, systemd\nSuggests: firewalld\nPackager: ${CPACK_PACKAGE_CONTACT}")
set(CPACK_RPM_PRE_UNINSTALL_SCRIPT_FILE ${VELVO_PACKAGING_DIR}/rpm-preun)
set(CPACK_RPM_POST_UNINSTALL_SCRIPT_FILE ${VELVO_PACKAGING_DIR}/rpm-postun)
set(CPACK_RPM_CHANGELOG_FILE ${VELVO_PACKAGING_OUT}/rpm-changelog)
set(CPACK_RPM_USER_FILELIST "%license /usr/share/licenses/${VELVO_PACKAGE_NAME}/copyright")
# The folders the system's own packages hold are not ours to own.
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
  /usr/share/applications /usr/share/icons /usr/share/icons/hicolor /usr/share/icons/hicolor/scalable
  /usr/share/icons/hicolor/scalable/apps /usr/share/man /usr/share/man/man1 /usr/share/metainfo
  /usr/share/polkit-1 /usr/share/polkit-1/actions /usr/lib/firewalld /usr/lib/firewalld/services
  /usr/share/licenses)
set(CPACK_PRE_BUILD_SCRIPTS ${VELVO_PACKAGING_DIR}/rpmLayout.cmake)
include(CPack)
