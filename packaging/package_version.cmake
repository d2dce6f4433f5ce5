# HU_PACKAGE_VERSION: the project's version when the checked-out commit is its tag
# v<version> and the tree is clean; otherwise a snapshot that sorts before that release,
# <version>~git<commit count>.<hash>[.dirty]. Out of git (a source tarball): the version.
# Computed when the build is configured (scripts/package configures every time).
# HU_CHANGELOG: the packages' changelog with that version, gzip-compressed.
set(HU_PACKAGE_VERSION ${PROJECT_VERSION})
set(changelog_date "")
find_package(Git QUIET)
if(GIT_FOUND AND EXISTS ${PROJECT_SOURCE_DIR}/.git)
  macro(hu_git output)
    execute_process(COMMAND ${GIT_EXECUTABLE} ${ARGN} WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                    OUTPUT_VARIABLE ${output} OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endmacro()
  hu_git(tag describe --tags --exact-match --match v${PROJECT_VERSION} --dirty=.dirty)
  if(NOT tag STREQUAL "v${PROJECT_VERSION}")
    hu_git(count rev-list --count HEAD)
    hu_git(hash rev-parse --short=10 HEAD)
    hu_git(changes status --porcelain --untracked-files=no)
    set(HU_PACKAGE_VERSION "${PROJECT_VERSION}~git${count}.${hash}")
    if(changes)
      string(APPEND HU_PACKAGE_VERSION ".dirty")
    endif()
  endif()
  # The commit's date, so that two builds of one commit write the same changelog.
  hu_git(changelog_date log -1 --format=%aD HEAD)
endif()
if(changelog_date STREQUAL "")
  string(TIMESTAMP changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
endif()

set(changelog_text ${CMAKE_CURRENT_BINARY_DIR}/changelog)
file(WRITE ${changelog_text}
     "${HU_PACKAGE_PREFIX} (${HU_PACKAGE_VERSION}) unstable; urgency=medium\n\n"
     "  * Build of the head unit programs and their stand-ins.\n\n"
     " -- ${HU_MAINTAINER}  ${changelog_date}\n")
set(HU_CHANGELOG ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
execute_process(COMMAND gzip -9 -n -c ${changelog_text} OUTPUT_FILE ${HU_CHANGELOG} RESULT_VARIABLE gzip_status)
if(NOT gzip_status EQUAL 0)
  message(FATAL_ERROR "gzip could not compress the changelog")
endif()
