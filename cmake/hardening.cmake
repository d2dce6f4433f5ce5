# Every preset is hardened as Debian builds its packages (dpkg-buildflags with
# DEB_BUILD_MAINT_OPTIONS=hardening=+all): stack protector, format checks, fortified libc calls,
# full RELRO with immediate binding, and PIE (CMAKE_POSITION_INDEPENDENT_CODE and the compilers'
# default); beside them the stack-clash and control-flow protection newer releases add.
include(CheckCSourceCompiles)

add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security -Wdate-time)
add_link_options(LINKER:-z,relro LINKER:-z,now)

# Probes a protection with warnings as errors: a compiler that only warns it lacks it for the
# target (stack-clash on some 32-bit ARM compilers) leaves it out instead of failing the build.
function(hu_add_protection flag result)
  set(CMAKE_REQUIRED_FLAGS "${flag} -Werror")
  check_c_source_compiles("int main(void) { char b[8192]; b[0] = 1; return b[0]; }" ${result})
  if(${result})
    add_compile_options(${flag})
  endif()
endfunction()
hu_add_protection(-fstack-clash-protection HU_HAVE_STACK_CLASH_PROTECTION)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|i.86)$")
  hu_add_protection(-fcf-protection HU_HAVE_CF_PROTECTION)
endif()

# The fortified calls need optimisation (a build without it warns, an error here) and stand in
# the sanitizers' way, which intercept the same calls.
if(HU_SANITIZE STREQUAL "")
  add_compile_options($<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE> $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
endif()
