# Run by CPack on the staged files before each package is made. The RPM
# distributions keep licence texts in /usr/share/licenses/<name>, and have
# no use for Debian's changelog: the RPM gets the licence text there and
# its changelog in the spec instead. The Debian package is left as staged.
if(CPACK_GENERATOR STREQUAL "RPM")
  set(staged ${CPACK_TEMPORARY_DIRECTORY}/usr/share)
  file(MAKE_DIRECTORY ${staged}/licenses/${CPACK_PACKAGE_NAME})
  file(RENAME ${staged}/doc/${CPACK_PACKAGE_NAME}/copyright ${staged}/licenses/${CPACK_PACKAGE_NAME}/copyright)
  file(REMOVE_RECURSE ${staged}/doc)
endif()
