# Two Debian packages, hu-programs and hu-standins, one per install component.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${HU_PACKAGE_PREFIX})
set(CPACK_PACKAGE_VERSION ${HU_PACKAGE_VERSION})
set(CPACK_PACKAGE_CONTACT ${HU_MAINTAINER})
set(CPACK_PACKAGE_VENDOR ${HU_VENDOR})
set(CPACK_COMPONENTS_ALL programs standins)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_VERSION ${HU_PACKAGE_VERSION})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${HU_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends: from dpkg-shlibdeps, that is the shared libraries the binaries load.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The binaries are stripped by the debug information packages: their debug information goes
# into hu-<component>-dbgsym (found by build id), with the binutils of the target's toolchain.
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(CPACK_OBJCOPY_EXECUTABLE ${CMAKE_OBJCOPY})
set(CPACK_READELF_EXECUTABLE ${CMAKE_READELF})
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/dbgsym.cmake)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})

# The package's architecture is the one the compiler builds for (armhf when cross-building).
if(CMAKE_LIBRARY_ARCHITECTURE)
  execute_process(COMMAND dpkg-architecture -t ${CMAKE_LIBRARY_ARCHITECTURE} -qDEB_HOST_ARCH
                  OUTPUT_VARIABLE HU_DEB_ARCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(NOT HU_DEB_ARCH)
  execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE HU_DEB_ARCH OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${HU_DEB_ARCH})

# The first line is the summary; cpack indents the others.
set(CPACK_COMPONENT_PROGRAMS_DESCRIPTION "head unit service, production and flashing programs
The eight programs of the vehicle head unit, built for a Linux host:
the settings shell cfgshell, the flashing terminal FlashTerm and its
client FlashClient, the HDMI receiver driver hdrx-adv748x, the boot
checks iplcheck and iocprotocheck, vwdtool for the video watchdog and
plugctl for the debugging toolbox plugins.")
set(CPACK_COMPONENT_STANDINS_DESCRIPTION "stand-ins for the processes around the head unit programs
The processes the head unit programs talk to, for a Linux host: the
settings server sysetsrvora, the ADV748x receiver chip adv748x_chip with
its control tool adv748xctl, the system logger slogger with its reader
sloginfo, the receiver driver's client hddec-client and the IPL image
maker mkipl.")
# The settings shell starts the settings server stand-in where the real one is missing.
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SUGGESTS "${HU_PACKAGE_PREFIX}-standins")

include(CPack)
