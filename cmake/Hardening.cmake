# The distribution's hardening flags (dpkg-buildflags with hardening=+all, plus the stack-clash
# and control-flow protection newer releases add), for the optimised build the package is made
# from (preset "package"). _FORTIFY_SOURCE needs optimisation (an unoptimised build warns, which
# -Werror stops), and the sanitizer builds check the same faults more closely without them.
if(NOT CORVANELLE_HARDEN)
  return()
endif()
if(CORVANELLE_SANITIZE)
  message(FATAL_ERROR "CORVANELLE_HARDEN and CORVANELLE_SANITIZE exclude each other: choose one")
endif()

include(CheckPIESupported)
check_pie_supported(LANGUAGES CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

set(corvanelle_optimised $<CONFIG:Release,RelWithDebInfo,MinSizeRel>)
# -U first: a compiler that defines its own level would otherwise warn of the redefinition.
add_compile_options($<${corvanelle_optimised}:-U_FORTIFY_SOURCE> $<${corvanelle_optimised}:-D_FORTIFY_SOURCE=2>)
add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security
  -fstack-clash-protection -fcf-protection)
add_link_options(LINKER:-z,relro LINKER:-z,now)
