# gobble_warnings: the one set of warnings every target of ours builds with, linked PRIVATE so
# that it never reaches a consumer. Third-party headers come in through IMPORTED targets, whose
# include directories are system ones, so they stay silent. GOBBLE_WERROR makes every warning an
# error (the Makefile turns it on when CI is set).
if(NOT TARGET gobble_warnings)
  add_library(gobble_warnings INTERFACE)
  target_compile_options(gobble_warnings INTERFACE
    -Wall -Wextra -Wpedantic
    -Wshadow -Wconversion -Wsign-conversion -Wold-style-cast
    -Wnon-virtual-dtor -Woverloaded-virtual
    $<$<BOOL:${GOBBLE_WERROR}>:-Werror>)
endif()
