# Run by CPack after the packages are written: puts right each debug symbols package (.ddeb,
# which scripts/package names .deb, as Debian does), in place. CPack lists the md5sums of the .ddeb's files by
# their path in its staging folder and gives it no documents; here the sums are taken anew
# and /usr/share/doc/<package>-dbgsym points to the package's own, as Debian's tools do.
foreach(ddeb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT ddeb MATCHES "\\.ddeb$")
    continue()
  endif()
  get_filename_component(name ${ddeb} NAME_WE)
  string(REGEX REPLACE "_.*" "" package ${name})
  string(REGEX REPLACE "-dbgsym$" "" parent ${package})
  set(root ${CPACK_TOPLEVEL_DIRECTORY}/dbgsym/${package})
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root})
  execute_process(COMMAND dpkg-deb --raw-extract ${ddeb} ${root} COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND sh -c "find usr -type f -exec chmod 0644 {} + && find usr -type f | LC_ALL=C sort | xargs md5sum >DEBIAN/md5sums"
                  WORKING_DIRECTORY ${root} COMMAND_ERROR_IS_FATAL ANY)
  file(MAKE_DIRECTORY ${root}/usr/share/doc)
  file(CREATE_LINK ${parent} ${root}/usr/share/doc/${package} SYMBOLIC)
  execute_process(COMMAND dpkg-deb --root-owner-group --build ${root} ${ddeb} COMMAND_ERROR_IS_FATAL ANY
                  OUTPUT_QUIET)
  file(REMOVE_RECURSE ${root})
endforeach()
